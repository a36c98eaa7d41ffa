// The page side of the document editor's HTML controls: it holds the document, carries out
// the program's commands and reports back over the web channel (the object "bridge"). It runs
// in a world of its own: the page runs no script of the document's, and a document's script
// could not reach this one if it did.
'use strict';
(function () {
    // A document can shadow the DOM's own names: <img name="body"> makes document.body that
    // image, and a form answers for its controls' names (a control named "parentNode" or
    // "tagName"). So every DOM function this script uses is taken from the prototypes now,
    // before any document is shown, and called on its object; nothing is read through a name a
    // document could shadow.
    const getter = (proto, name) => {
        const get = Object.getOwnPropertyDescriptor(proto, name).get;
        return target => Reflect.apply(get, target, []);
    };
    const setter = (proto, name) => {
        const set = Object.getOwnPropertyDescriptor(proto, name).set;
        return (target, value) => Reflect.apply(set, target, [value]);
    };
    const method = (proto, name) => {
        const f = proto[name];
        return (target, ...args) => Reflect.apply(f, target, args);
    };
    const D = {
        body: getter(Document.prototype, 'body'),
        root: getter(Document.prototype, 'documentElement'),
        active: getter(Document.prototype, 'activeElement'),
        setSheets: setter(Document.prototype, 'adoptedStyleSheets'),
        queryAllIn: method(Document.prototype, 'querySelectorAll'),
        createRange: method(Document.prototype, 'createRange'),
        createElement: method(Document.prototype, 'createElement'),
        createTreeWalker: method(Document.prototype, 'createTreeWalker'),
        execCommand: method(Document.prototype, 'execCommand'),
        queryCommandState: method(Document.prototype, 'queryCommandState'),
        byTag: method(Document.prototype, 'getElementsByTagName'),
        caretRangeFromPoint: method(Document.prototype, 'caretRangeFromPoint'),
        adoptNode: method(Document.prototype, 'adoptNode'),
        removeChild: method(Node.prototype, 'removeChild'),
        appendChild: method(Node.prototype, 'appendChild'),
        listen: method(EventTarget.prototype, 'addEventListener'),
        parentNode: getter(Node.prototype, 'parentNode'),
        parent: getter(Node.prototype, 'parentElement'),
        childNodes: getter(Node.prototype, 'childNodes'),
        nodeType: getter(Node.prototype, 'nodeType'),
        text: getter(Node.prototype, 'textContent'),
        contains: method(Node.prototype, 'contains'),
        cloneNode: method(Node.prototype, 'cloneNode'),
        tag: getter(Element.prototype, 'tagName'),
        closest: method(Element.prototype, 'closest'),
        getAttribute: method(Element.prototype, 'getAttribute'),
        hasAttribute: method(Element.prototype, 'hasAttribute'),
        setAttribute: method(Element.prototype, 'setAttribute'),
        removeAttribute: method(Element.prototype, 'removeAttribute'),
        queryAll: method(Element.prototype, 'querySelectorAll'),
        query: method(Element.prototype, 'querySelector'),
        remove: method(Element.prototype, 'remove'),
        outerHTML: getter(Element.prototype, 'outerHTML'),
        innerHTML: getter(Element.prototype, 'innerHTML'),
        setInnerHTML: setter(Element.prototype, 'innerHTML'),
        focus: method(HTMLElement.prototype, 'focus'),
        scrollIntoView: method(Element.prototype, 'scrollIntoView'),
        boundingRect: method(Element.prototype, 'getBoundingClientRect'),
    };
    const body = () => D.body(document);
    let bridge = null;
    let editable = false;
    let spellcheck = false;
    let defaultTag = 'p';
    let table = null; // {columns, rows, attributes} while a table waits for its place
    let caretPending = false;
    const sheet = new CSSStyleSheet();
    const crosshair = new CSSStyleSheet();
    const imageMark = new CSSStyleSheet(); // the image chosen by keys in the image list
    crosshair.replaceSync('html, body, body * { cursor: crosshair !important; }');
    // Handles the program holds on elements, valid until the document is replaced.
    let handles = new Map();
    let handleOf = new WeakMap();
    let nextHandle = 1;

    const blockDisplays = new Set(['block', 'list-item', 'table-cell', 'table-caption', 'flex', 'grid',
                                   'flow-root', 'table']);
    const formatCommands = ['bold', 'italic', 'underline', 'strikeThrough', 'subscript', 'superscript',
                            'justifyLeft', 'justifyCenter', 'justifyRight', 'justifyFull'];

    // Spans that carry a size picked at a collapsed caret hold a zero-width space until text is
    // typed into them; the space and a span left empty are never part of the document's HTML.
    const caretSpanAttribute = 'data-orivex-caret';

    // The document's HTML as it is stored: without the editing attributes and caret spans.
    function cleanCopy(root) {
        const copy = D.cloneNode(root, true);
        const bodies = D.tag(copy) === 'BODY' ? [copy] : Array.from(D.queryAll(copy, 'body'));
        for (const b of bodies) {
            D.removeAttribute(b, 'contenteditable');
            D.removeAttribute(b, 'spellcheck');
        }
        for (const span of Array.from(D.queryAll(copy, 'span[' + caretSpanAttribute + ']'))) {
            D.removeAttribute(span, caretSpanAttribute);
            const walker = D.createTreeWalker(document, span, NodeFilter.SHOW_TEXT);
            for (let t = walker.nextNode(); t; t = walker.nextNode())
                t.data = t.data.replace(/\u200b/g, '');
            if (D.text(span) === '' && !D.query(span, 'img, br, table, hr'))
                D.remove(span);
        }
        return copy;
    }

    // What stands outside the html element goes with it: the doctype as loaded (its public and
    // system identifiers too, which the engine's own serialisation drops) and comments. A "<?xml
    // ...?>" line, which the parser keeps as a comment, is written back as it was.
    function outsideText(node) {
        if (D.nodeType(node) === Node.DOCUMENT_TYPE_NODE) {
            let text = '<!DOCTYPE ' + node.name;
            if (node.publicId)
                text += ' PUBLIC "' + node.publicId + '"' + (node.systemId ? ' "' + node.systemId + '"' : '');
            else if (node.systemId)
                text += ' SYSTEM "' + node.systemId + '"';
            return text + '>\n';
        }
        if (D.nodeType(node) === Node.COMMENT_NODE) {
            const data = node.data;
            if (data.startsWith('?') && data.endsWith('?'))
                return '<' + data + '>\n';
            return '<!--' + data + '-->\n';
        }
        return '';
    }

    function serialize() {
        const root = D.root(document);
        if (!root)
            return '';
        let text = '';
        for (const node of Array.from(D.childNodes(document)))
            text += node === root ? D.outerHTML(cleanCopy(root)) : outsideText(node);
        return text.replace(/\n$/, '');
    }

    // What the last load or save left; the document is modified while it differs.
    let cleanHtml = '';

    // The history: a snapshot of the body is taken before every change (typing, the engine's
    // own edits and the program's commands alike), so that changes made by script undo as the
    // engine's do. Typing in a row is one step.
    const historyLimit = 200;
    const typingPauseMs = 1000;
    let undoStack = [];
    let redoStack = [];
    let typingSince = 0;
    let changing = false;

    function nodePath(node) {
        const path = [];
        for (let n = node; n && n !== body(); n = D.parentNode(n)) {
            const parent = D.parentNode(n);
            path.unshift(Array.prototype.indexOf.call(parent ? D.childNodes(parent) : [], n));
        }
        return path;
    }

    function nodeAt(path) {
        let n = body();
        for (const i of path) {
            if (!n || !D.childNodes(n)[i])
                return null;
            n = D.childNodes(n)[i];
        }
        return n;
    }

    function snapshot() {
        const selection = window.getSelection();
        let caret = null;
        if (selection && selection.rangeCount > 0 && D.contains(body(), selection.anchorNode))
            caret = {anchor: nodePath(selection.anchorNode), anchorOffset: selection.anchorOffset,
                     focus: nodePath(selection.focusNode), focusOffset: selection.focusOffset};
        return {html: D.innerHTML(body()), style: D.getAttribute(body(), 'style'), caret: caret};
    }

    function sameAs(state) {
        return state.html === D.innerHTML(body()) && state.style === D.getAttribute(body(), 'style');
    }

    function restore(state) {
        D.setInnerHTML(body(), state.html);
        if (state.style === null)
            D.removeAttribute(body(), 'style');
        else
            D.setAttribute(body(), 'style', state.style);
        const selection = window.getSelection();
        selection.removeAllRanges();
        const anchor = state.caret && nodeAt(state.caret.anchor);
        const focus = state.caret && nodeAt(state.caret.focus);
        if (anchor && focus) {
            try {
                selection.setBaseAndExtent(anchor, state.caret.anchorOffset, focus, state.caret.focusOffset);
            } catch (e) {
                ensureCaret();
            }
        }
        reportCaret();
    }

    function remember(state) {
        undoStack.push(state);
        if (undoStack.length > historyLimit)
            undoStack.shift();
        redoStack = [];
    }

    // Runs a change of the program's as one step of the history (none when nothing changed).
    function change(work) {
        if (!body())
            return work();
        const before = snapshot();
        changing = true;
        try {
            return work();
        } finally {
            changing = false;
            typingSince = 0;
            if (!sameAs(before))
                remember(before);
        }
    }

    function resetHistory() {
        undoStack = [];
        redoStack = [];
        typingSince = 0;
    }

    function undo() {
        if (!body() || undoStack.length === 0)
            return;
        redoStack.push(snapshot());
        restore(undoStack.pop());
        typingSince = 0;
    }

    function redo() {
        if (!body() || redoStack.length === 0)
            return;
        undoStack.push(snapshot());
        restore(redoStack.pop());
        typingSince = 0;
    }

    // The user's own edits: a snapshot before each, typing in a row kept as one step.
    D.listen(document, 'beforeinput', event => {
        if (!editable || changing || !body())
            return;
        if (event.inputType === 'historyUndo' || event.inputType === 'historyRedo') {
            event.preventDefault();
            if (event.inputType === 'historyUndo')
                undo();
            else
                redo();
            return;
        }
        const now = Date.now();
        const typing = event.inputType === 'insertText';
        if (typing && typingSince && now - typingSince < typingPauseMs) {
            typingSince = now;
            return;
        }
        typingSince = typing ? now : 0;
        remember(snapshot());
    }, true);

    // Ctrl+Z and Ctrl+Y (or Ctrl+Shift+Z) go to this history rather than the engine's.
    D.listen(document, 'keydown', event => {
        if (!editable || !(event.ctrlKey || event.metaKey) || event.altKey)
            return;
        const key = event.key.toLowerCase();
        if (key !== 'z' && key !== 'y')
            return;
        event.preventDefault();
        event.stopPropagation();
        if (key === 'z' && !event.shiftKey)
            undo();
        else
            redo();
    }, true);
    D.listen(document, 'mousedown', () => { typingSince = 0; }, true);

    function applySheets() {
        D.setSheets(document, table ? [sheet, crosshair, imageMark] : [sheet, imageMark]);
    }

    // The image list can be worked without a mouse: the arrow keys, Home and End mark an image,
    // Return or Space chooses it as a click would. The mark is drawn by a sheet of the page's
    // own; to assistive technology the list is a list box whose marked image is the selected
    // option, and it has the focus, so that its name is read out.
    let markedImage = -1;
    function listedImages() {
        return Array.from(D.queryAllIn(document, 'td.container > img'));
    }
    function markImage(index) {
        const images = listedImages();
        markedImage = Math.max(0, Math.min(index, images.length - 1));
        const image = images[markedImage];
        imageMark.replaceSync('td.container > img[src="' + CSS.escape(D.getAttribute(image, 'src') || '') +
                              '"] { outline: 3px solid #F95100; outline-offset: 2px; }');
        const list = D.closest(image, 'table');
        if (list) {
            D.setAttribute(list, 'role', 'listbox');
            D.setAttribute(list, 'aria-label', 'Images');
            for (const part of Array.from(D.queryAll(list, 'tbody, tr, td')))
                D.setAttribute(part, 'role', 'none');
        }
        images.forEach((each, i) => {
            D.setAttribute(each, 'role', 'option');
            D.setAttribute(each, 'tabindex', '-1');
            D.setAttribute(each, 'aria-selected', i === markedImage ? 'true' : 'false');
        });
        D.focus(image, {preventScroll: true});
        D.scrollIntoView(image, {block: 'nearest'});
    }
    D.listen(document, 'keydown', event => {
        if (editable || !bridge || event.ctrlKey || event.altKey || event.metaKey)
            return;
        const images = listedImages();
        if (!images.length)
            return;
        const steps = {ArrowRight: 1, ArrowDown: 2, ArrowLeft: -1, ArrowUp: -2};
        if (event.key in steps)
            markImage(markedImage < 0 ? 0 : markedImage + steps[event.key]);
        else if (event.key === 'Home')
            markImage(0);
        else if (event.key === 'End')
            markImage(images.length - 1);
        else if (event.key === 'Enter' || event.key === ' ') {
            if (markedImage < 0)
                markImage(0);
            else
                bridge.elementClicked('img', D.getAttribute(images[markedImage], 'src'));
        } else
            return;
        event.preventDefault();
    });

    function prepareEditing() {
        if (!editable || !body())
            return;
        D.setAttribute(body(), 'contenteditable', 'true');
        D.setAttribute(body(), 'spellcheck', spellcheck ? 'true' : 'false');
        D.execCommand(document, 'defaultParagraphSeparator', false, defaultTag);
        D.execCommand(document, 'styleWithCSS', false, true);
    }

    function handle(element) {
        if (!element)
            return {id: 0, tag: ''};
        let id = handleOf.get(element);
        if (!id) {
            id = nextHandle++;
            handleOf.set(element, id);
            handles.set(id, element);
        }
        return {id: id, tag: D.tag(element).toLowerCase()};
    }

    function element(id) {
        const found = handles.get(id);
        if (!found || !D.contains(document, found))
            throw new Error('The element is no longer in the document.');
        return found;
    }

    // The element holding the caret, when the caret is in the document.
    function caretElement() {
        const selection = window.getSelection();
        if (!selection || selection.rangeCount === 0 || !body())
            return null;
        let node = selection.focusNode;
        if (node && D.nodeType(node) !== Node.ELEMENT_NODE)
            node = D.parent(node);
        if (!node || !D.contains(body(), node))
            return null;
        return node;
    }

    function hex(colour) {
        const parts = /rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\)/.exec(colour || '');
        if (!parts || (parts[4] !== undefined && Number(parts[4]) === 0))
            return '';
        return '#' + [parts[1], parts[2], parts[3]].map(n => Number(n).toString(16).padStart(2, '0')).join('');
    }

    function caretState() {
        const at = caretElement() || body();
        const style = at ? getComputedStyle(at) : null;
        let background = '';
        for (let e = at; e && e !== body() && !background; e = D.parent(e))
            background = hex(getComputedStyle(e).backgroundColor);
        const family = style ? style.fontFamily.split(',')[0].trim().replace(/^["']|["']$/g, '') : '';
        return {
            fontName: family,
            fontSizePx: style ? parseFloat(style.fontSize) : 0,
            color: style ? hex(style.color) : '',
            background: background,
            formats: formatCommands.map(c => { try { return D.queryCommandState(document, c); } catch (e) { return false; } }),
        };
    }

    // One report per task, however many changes the task made. A microtask, not a timer: the
    // page runs no timers while the document's own script is off.
    function reportCaret() {
        if (caretPending)
            return;
        caretPending = true;
        queueMicrotask(() => {
            caretPending = false;
            if (bridge && editable)
                bridge.caretMoved(JSON.stringify(caretState()));
        });
    }

    // Puts the caret in the document when it is elsewhere, so that an insertion has a place.
    function ensureCaret() {
        if (!body())
            return;
        if (D.active(document) !== body())
            D.focus(body());
        if (!caretElement()) {
            const range = D.createRange(document);
            range.selectNodeContents(body());
            range.collapse(false);
            const selection = window.getSelection();
            selection.removeAllRanges();
            selection.addRange(range);
        }
    }

    function escapeAttribute(text) {
        return String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
    }

    function caretCell() {
        for (let e = caretElement(); e && e !== body(); e = D.parent(e))
            if (D.tag(e) === 'TD' || D.tag(e) === 'TH')
                return e;
        return null;
    }

    function emptyCellLike(cell) {
        const made = D.createElement(document, D.tag(cell));
        made.innerHTML = '&nbsp;';
        return made;
    }

    const tableCommands = {
        insertRow(cell) {
            const row = cell.parentElement;
            const added = row.cloneNode(false);
            for (const c of row.cells)
                added.appendChild(emptyCellLike(c));
            row.after(added);
        },
        deleteRow(cell) {
            const row = cell.parentElement;
            const tableElement = row.closest('table');
            row.remove();
            if (tableElement && tableElement.rows.length === 0)
                tableElement.remove();
        },
        insertColumn(cell) {
            const index = cell.cellIndex;
            for (const row of cell.closest('table').rows) {
                const at = row.cells[Math.min(index, row.cells.length - 1)];
                if (at)
                    at.after(emptyCellLike(at));
                else
                    row.appendChild(emptyCellLike(cell));
            }
        },
        deleteColumn(cell) {
            const index = cell.cellIndex;
            const tableElement = cell.closest('table');
            for (const row of Array.from(tableElement.rows))
                if (row.cells[index])
                    row.cells[index].remove();
            if (Array.from(tableElement.rows).every(r => r.cells.length === 0))
                tableElement.remove();
        },
    };

    const inlineTags = new Set(['A', 'ABBR', 'B', 'BR', 'CITE', 'CODE', 'EM', 'FONT', 'I', 'IMG', 'LABEL', 'S',
                                'SMALL', 'SPAN', 'STRIKE', 'STRONG', 'SUB', 'SUP', 'U']);

    function isEmptyBlock(e) {
        return D.text(e).replace(/[\s\u00a0\u200b]/g, '') === '' && !D.query(e, 'img, table, hr');
    }

    // Blocks go in exactly as given: the paragraph around the caret is split there, and a part
    // left empty is dropped. The engine's own insertion would merge a block into the paragraph.
    function insertBlocks(html) {
        const selection = window.getSelection();
        const range = selection.getRangeAt(0);
        const fragment = range.createContextualFragment(html);
        const nodes = Array.from(fragment.childNodes);
        if (!nodes.some(n => D.nodeType(n) === Node.ELEMENT_NODE && !inlineTags.has(D.tag(n))))
            return false;
        range.deleteContents();
        let paragraph = null;
        for (let e = range.startContainer; e && e !== body(); e = D.parentNode(e))
            if (D.nodeType(e) === Node.ELEMENT_NODE && /^(P|H[1-6]|PRE)$/.test(D.tag(e)))
                paragraph = e;
        let after = null;
        if (paragraph) {
            const tail = D.createRange(document);
            tail.setStart(range.startContainer, range.startOffset);
            tail.setEndAfter(paragraph);
            const rest = tail.extractContents();
            after = rest.firstChild;
            paragraph.after(rest);
            paragraph.after(fragment);
            if (isEmptyBlock(paragraph))
                paragraph.remove();
            if (after && D.nodeType(after) === Node.ELEMENT_NODE && isEmptyBlock(after)) {
                after.remove();
                after = null;
            }
        } else {
            range.insertNode(fragment);
        }
        const caret = D.createRange(document);
        if (after)
            caret.setStart(after, 0);
        else
            caret.setStartAfter(nodes[nodes.length - 1]);
        caret.collapse(true);
        selection.removeAllRanges();
        selection.addRange(caret);
        return true;
    }

    // The engine knows only the seven old sizes; the marker size is turned into pixels. At a
    // collapsed caret the size goes into a span for the text typed next.
    function fontSizePx(pixels) {
        const selection = window.getSelection();
        if (selection.isCollapsed) {
            const span = D.createElement(document, 'span');
            span.style.fontSize = pixels + 'px';
            span.setAttribute(caretSpanAttribute, '');
            span.textContent = '\u200b';
            const range = selection.getRangeAt(0);
            range.insertNode(span);
            range.setStart(span.firstChild, 1);
            range.collapse(true);
            selection.removeAllRanges();
            selection.addRange(range);
            return;
        }
        const before = new Set(D.queryAllIn(document, 'font[size="7"]'));
        D.execCommand(document, 'styleWithCSS', false, false);
        D.execCommand(document, 'fontSize', false, '7');
        D.execCommand(document, 'styleWithCSS', false, true);
        for (const font of D.queryAllIn(document, 'font[size="7"]')) {
            if (before.has(font))
                continue;
            const span = D.createElement(document, 'span');
            span.style.fontSize = pixels + 'px';
            while (font.firstChild)
                span.appendChild(font.firstChild);
            font.replaceWith(span);
        }
    }

    // "None" takes the background off: what the engine marks transparent loses the property,
    // and a span left with nothing to say is unwrapped.
    function clearTransparentBackgrounds() {
        for (const e of Array.from(D.queryAll(body(), '[style]'))) {
            if (!(e instanceof HTMLElement) || D.tag(e) === 'FORM')
                continue;
            if (e.style.backgroundColor !== 'transparent' && e.style.backgroundColor !== 'rgba(0, 0, 0, 0)')
                continue;
            e.style.removeProperty('background-color');
            if (D.getAttribute(e, 'style').trim() === '')
                D.removeAttribute(e, 'style');
            if (D.tag(e) === 'SPAN' && e.attributes.length === 0)
                e.replaceWith(...e.childNodes);
        }
    }

    function tableHtml(t) {
        let html = '<table ' + t.attributes + '><tbody>';
        for (let r = 0; r < t.rows; ++r) {
            html += '<tr>';
            for (let c = 0; c < t.columns; ++c)
                html += '<td>&nbsp;</td>';
            html += '</tr>';
        }
        return html + '</tbody></table>';
    }

    // A table waiting for its place goes where the user clicks next.
    D.listen(document, 'mousedown', event => {
        if (!table || !editable)
            return;
        event.preventDefault();
        const placing = table;
        table = null;
        applySheets();
        const range = D.caretRangeFromPoint(document, event.clientX, event.clientY);
        const selection = window.getSelection();
        if (range && D.contains(body(), range.startContainer)) {
            selection.removeAllRanges();
            selection.addRange(range);
        }
        ensureCaret();
        change(() => D.execCommand(document, 'insertHTML', false, tableHtml(placing)));
        if (bridge)
            bridge.tableInsertionEnded();
    }, true);

    // An image on the clipboard (and nothing else) goes in as an image of its own.
    D.listen(document, 'paste', event => {
        if (!editable || !event.clipboardData)
            return;
        const types = Array.from(event.clipboardData.types);
        if (types.includes('text/html') || types.includes('text/plain'))
            return;
        const item = Array.from(event.clipboardData.items).find(i => i.type.startsWith('image/'));
        if (!item)
            return;
        event.preventDefault();
        const reader = new FileReader();
        reader.onload = () =>
            change(() => D.execCommand(document, 'insertHTML', false, '<img src="' + reader.result + '">'));
        reader.readAsDataURL(item.getAsFile());
    });

    D.listen(document, 'selectionchange', reportCaret);
    D.listen(document, 'input', reportCaret);

    // Viewers tell which element was clicked: its tag, and for an image its address. A link
    // never takes a panel away from what it shows.
    D.listen(document, 'click', event => {
        if (!(event.target instanceof Element))
            return;
        if (D.closest(event.target, 'a'))
            event.preventDefault();
        if (editable || !bridge)
            return;
        const target = event.target;
        const tag = D.tag(target).toLowerCase();
        const src = D.hasAttribute(target, 'src') ? D.getAttribute(target, 'src') : D.text(target);
        bridge.elementClicked(tag, src);
    });

    window.orivexHtml = {
        setDocument(html, generation) {
            // The whole document replaces the page's: its doctype and what else lies outside
            // the html element are kept for the serialisation.
            const parsed = new DOMParser().parseFromString(html, 'text/html');
            const nodes = Array.from(D.childNodes(parsed)).map(n => D.adoptNode(document, n));
            for (const old of Array.from(D.childNodes(document)))
                D.removeChild(document, old);
            for (const node of nodes)
                D.appendChild(document, node);
            handles = new Map();
            handleOf = new WeakMap();
            markedImage = -1;
            imageMark.replaceSync('');
            prepareEditing();
            applySheets();
            resetHistory();
            cleanHtml = serialize();
            window.scrollTo(0, 0);
            // Laid out before it counts as in place, as a loaded page is.
            void body().offsetHeight;
            if (bridge)
                bridge.documentReady(generation);
        },
        documentFailed(generation) {
            if (bridge)
                bridge.documentFailed(generation);
        },
        html() {
            return body() ? D.innerHTML(cleanCopy(body())) : '';
        },
        completeHtml: serialize,
        isModified() {
            return serialize() !== cleanHtml;
        },
        markSaved(html) {
            cleanHtml = html;
        },
        undo: undo,
        redo: redo,
        setEditable(on, spelling) {
            editable = on;
            spellcheck = spelling;
            prepareEditing();
        },
        setStyleSheet(css) {
            sheet.replaceSync(css);
            applySheets();
        },
        setDefaultParagraphTag(tag) {
            defaultTag = tag;
            prepareEditing();
        },
        insertHtml(fragment) {
            ensureCaret();
            change(() => {
                if (!insertBlocks(fragment))
                    D.execCommand(document, 'insertHTML', false, fragment);
            });
            reportCaret();
        },
        insertText(text) {
            ensureCaret();
            change(() => D.execCommand(document, 'insertText', false, text));
        },
        insertLink(url) {
            ensureCaret();
            change(() => {
                if (window.getSelection().isCollapsed) {
                    const escaped = escapeAttribute(url);
                    D.execCommand(document, 'insertHTML', false, '<a href="' + escaped + '">' + escaped + '</a>');
                } else {
                    D.execCommand(document, 'createLink', false, url);
                }
            });
        },
        caretToStart() {
            if (!body())
                return;
            D.focus(body());
            const selection = window.getSelection();
            selection.removeAllRanges();
            const range = D.createRange(document);
            range.setStart(body(), 0);
            range.collapse(true);
            selection.addRange(range);
        },
        command(name) {
            ensureCaret();
            if (tableCommands[name]) {
                const cell = caretCell();
                if (cell)
                    change(() => tableCommands[name](cell));
                reportCaret();
                return;
            }
            change(() => D.execCommand(document, name, false, null));
            reportCaret();
        },
        caretState: caretState,
        setFontName(name) {
            ensureCaret();
            change(() => D.execCommand(document, 'fontName', false, name));
        },
        // The engine knows only the seven old sizes; the marker size is turned into pixels.
        setFontSizePx(pixels) {
            ensureCaret();
            change(() => fontSizePx(pixels));
            reportCaret();
        },
        setColor(which, colour) {
            ensureCaret();
            change(() => {
                D.execCommand(document, which, false, colour);
                if (which === 'hiliteColor' && colour === 'transparent')
                    clearTransparentBackgrounds();
            });
        },
        beginTable(columns, rows, attributes) {
            table = {columns: columns, rows: rows, attributes: attributes};
            applySheets();
        },
        elementAtCaret() {
            return handle(caretElement());
        },
        blockAncestor(id) {
            for (let e = element(id); e; e = D.parent(e)) {
                if (e === body() || blockDisplays.has(getComputedStyle(e).display))
                    return handle(e);
            }
            return handle(body());
        },
        ancestorTags(id) {
            const tags = [];
            for (let e = element(id); e; e = D.parent(e))
                tags.push(D.tag(e).toLowerCase());
            return tags;
        },
        addCss(id, declaration) {
            const target = element(id);
            const current = (D.getAttribute(target, 'style') || '').trim();
            const joined = current === '' ? declaration
                         : current + (current.endsWith(';') ? ' ' : '; ') + declaration;
            change(() => D.setAttribute(target, 'style', joined));
        },
        refresh() {
            void body().offsetHeight;
            reportCaret();
        },
        insertImage(src, floating) {
            ensureCaret();
            const style = floating ? ' style="float: ' + floating + ';"' : '';
            change(() => D.execCommand(document, 'insertHTML', false,
                                       '<img src="' + escapeAttribute(src) + '"' + style + '>'));
        },
        // The middle of the index-th element with that tag, in view coordinates.
        elementCenter(tag, index) {
            const found = D.byTag(document, tag)[index];
            if (!found)
                return null;
            D.scrollIntoView(found, {block: 'center'});
            const box = D.boundingRect(found);
            return {x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2)};
        },
    };

    new QWebChannel(qt.webChannelTransport, channel => {
        bridge = channel.objects.bridge;
        bridge.pageReady();
    });
})();
