// The page side of the document editor's HTML controls: it holds the document, carries out
// the program's commands and reports back over the web channel (the object "bridge"). It runs
// in a world of its own: the page runs no script of the document's, and a document's script
// could not reach this one if it did.
'use strict';
(function () {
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
        const copy = root.cloneNode(true);
        const bodies = copy.tagName === 'BODY' ? [copy] : Array.from(copy.querySelectorAll('body'));
        for (const body of bodies) {
            body.removeAttribute('contenteditable');
            body.removeAttribute('spellcheck');
        }
        for (const span of Array.from(copy.querySelectorAll('span[' + caretSpanAttribute + ']'))) {
            span.removeAttribute(caretSpanAttribute);
            const walker = document.createTreeWalker(span, NodeFilter.SHOW_TEXT);
            for (let t = walker.nextNode(); t; t = walker.nextNode())
                t.data = t.data.replace(/\u200b/g, '');
            if (span.textContent === '' && !span.querySelector('img, br, table, hr'))
                span.remove();
        }
        return copy;
    }

    function serialize() {
        return document.documentElement ? cleanCopy(document.documentElement).outerHTML : '';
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
        for (let n = node; n && n !== document.body; n = n.parentNode)
            path.unshift(Array.prototype.indexOf.call(n.parentNode ? n.parentNode.childNodes : [], n));
        return path;
    }

    function nodeAt(path) {
        let n = document.body;
        for (const i of path) {
            if (!n || !n.childNodes[i])
                return null;
            n = n.childNodes[i];
        }
        return n;
    }

    function snapshot() {
        const selection = window.getSelection();
        let caret = null;
        if (selection && selection.rangeCount > 0 && document.body.contains(selection.anchorNode))
            caret = {anchor: nodePath(selection.anchorNode), anchorOffset: selection.anchorOffset,
                     focus: nodePath(selection.focusNode), focusOffset: selection.focusOffset};
        return {html: document.body.innerHTML, style: document.body.getAttribute('style'), caret: caret};
    }

    function sameAs(state) {
        return state.html === document.body.innerHTML && state.style === document.body.getAttribute('style');
    }

    function restore(state) {
        document.body.innerHTML = state.html;
        if (state.style === null)
            document.body.removeAttribute('style');
        else
            document.body.setAttribute('style', state.style);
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
        if (!document.body)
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
        if (!document.body || undoStack.length === 0)
            return;
        redoStack.push(snapshot());
        restore(undoStack.pop());
        typingSince = 0;
    }

    function redo() {
        if (!document.body || redoStack.length === 0)
            return;
        undoStack.push(snapshot());
        restore(redoStack.pop());
        typingSince = 0;
    }

    // The user's own edits: a snapshot before each, typing in a row kept as one step.
    document.addEventListener('beforeinput', event => {
        if (!editable || changing || !document.body)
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
    document.addEventListener('keydown', event => {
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
    document.addEventListener('mousedown', () => { typingSince = 0; }, true);

    function applySheets() {
        document.adoptedStyleSheets = table ? [sheet, crosshair, imageMark] : [sheet, imageMark];
    }

    // The image list can be worked without a mouse: the arrow keys, Home and End mark an image,
    // Return or Space chooses it as a click would. The mark is a sheet of the page's own, so
    // the listed HTML stays as it was.
    let markedImage = -1;
    function listedImages() {
        return Array.from(document.querySelectorAll('td.container > img'));
    }
    function markImage(index) {
        const images = listedImages();
        markedImage = Math.max(0, Math.min(index, images.length - 1));
        const image = images[markedImage];
        imageMark.replaceSync('td.container > img[src="' + CSS.escape(image.getAttribute('src') || '') +
                              '"] { outline: 3px solid #F95100; outline-offset: 2px; }');
        image.scrollIntoView({block: 'nearest'});
    }
    document.addEventListener('keydown', event => {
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
                bridge.elementClicked('img', images[markedImage].getAttribute('src'));
        } else
            return;
        event.preventDefault();
    });

    function prepareEditing() {
        if (!editable || !document.body)
            return;
        document.body.contentEditable = 'true';
        document.body.spellcheck = spellcheck;
        document.execCommand('defaultParagraphSeparator', false, defaultTag);
        document.execCommand('styleWithCSS', false, true);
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
        return {id: id, tag: element.tagName.toLowerCase()};
    }

    function element(id) {
        const found = handles.get(id);
        if (!found || !document.contains(found))
            throw new Error('The element is no longer in the document.');
        return found;
    }

    // The element holding the caret, when the caret is in the document.
    function caretElement() {
        const selection = window.getSelection();
        if (!selection || selection.rangeCount === 0 || !document.body)
            return null;
        let node = selection.focusNode;
        if (node && node.nodeType !== Node.ELEMENT_NODE)
            node = node.parentElement;
        if (!node || !document.body.contains(node))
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
        const at = caretElement() || document.body;
        const style = at ? getComputedStyle(at) : null;
        let background = '';
        for (let e = at; e && e !== document.body && !background; e = e.parentElement)
            background = hex(getComputedStyle(e).backgroundColor);
        const family = style ? style.fontFamily.split(',')[0].trim().replace(/^["']|["']$/g, '') : '';
        return {
            fontName: family,
            fontSizePx: style ? parseFloat(style.fontSize) : 0,
            color: style ? hex(style.color) : '',
            background: background,
            formats: formatCommands.map(c => { try { return document.queryCommandState(c); } catch (e) { return false; } }),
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
        if (!document.body)
            return;
        if (document.activeElement !== document.body)
            document.body.focus();
        if (!caretElement()) {
            const range = document.createRange();
            range.selectNodeContents(document.body);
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
        for (let e = caretElement(); e && e !== document.body; e = e.parentElement)
            if (e.tagName === 'TD' || e.tagName === 'TH')
                return e;
        return null;
    }

    function emptyCellLike(cell) {
        const made = document.createElement(cell.tagName);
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
        return e.textContent.replace(/[\s\u00a0\u200b]/g, '') === '' && !e.querySelector('img, table, hr');
    }

    // Blocks go in exactly as given: the paragraph around the caret is split there, and a part
    // left empty is dropped. The engine's own insertion would merge a block into the paragraph.
    function insertBlocks(html) {
        const selection = window.getSelection();
        const range = selection.getRangeAt(0);
        const fragment = range.createContextualFragment(html);
        const nodes = Array.from(fragment.childNodes);
        if (!nodes.some(n => n.nodeType === Node.ELEMENT_NODE && !inlineTags.has(n.tagName)))
            return false;
        range.deleteContents();
        let paragraph = null;
        for (let e = range.startContainer; e && e !== document.body; e = e.parentNode)
            if (e.nodeType === Node.ELEMENT_NODE && /^(P|H[1-6]|PRE)$/.test(e.tagName))
                paragraph = e;
        let after = null;
        if (paragraph) {
            const tail = document.createRange();
            tail.setStart(range.startContainer, range.startOffset);
            tail.setEndAfter(paragraph);
            const rest = tail.extractContents();
            after = rest.firstChild;
            paragraph.after(rest);
            paragraph.after(fragment);
            if (isEmptyBlock(paragraph))
                paragraph.remove();
            if (after && after.nodeType === Node.ELEMENT_NODE && isEmptyBlock(after)) {
                after.remove();
                after = null;
            }
        } else {
            range.insertNode(fragment);
        }
        const caret = document.createRange();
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
            const span = document.createElement('span');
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
        const before = new Set(document.querySelectorAll('font[size="7"]'));
        document.execCommand('styleWithCSS', false, false);
        document.execCommand('fontSize', false, '7');
        document.execCommand('styleWithCSS', false, true);
        for (const font of document.querySelectorAll('font[size="7"]')) {
            if (before.has(font))
                continue;
            const span = document.createElement('span');
            span.style.fontSize = pixels + 'px';
            while (font.firstChild)
                span.appendChild(font.firstChild);
            font.replaceWith(span);
        }
    }

    // "None" takes the background off: what the engine marks transparent loses the property,
    // and a span left with nothing to say is unwrapped.
    function clearTransparentBackgrounds() {
        for (const e of Array.from(document.body.querySelectorAll('[style]'))) {
            if (e.style.backgroundColor !== 'transparent' && e.style.backgroundColor !== 'rgba(0, 0, 0, 0)')
                continue;
            e.style.removeProperty('background-color');
            if (e.getAttribute('style').trim() === '')
                e.removeAttribute('style');
            if (e.tagName === 'SPAN' && e.attributes.length === 0)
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
    document.addEventListener('mousedown', event => {
        if (!table || !editable)
            return;
        event.preventDefault();
        const placing = table;
        table = null;
        applySheets();
        const range = document.caretRangeFromPoint(event.clientX, event.clientY);
        const selection = window.getSelection();
        if (range && document.body.contains(range.startContainer)) {
            selection.removeAllRanges();
            selection.addRange(range);
        }
        ensureCaret();
        change(() => document.execCommand('insertHTML', false, tableHtml(placing)));
        if (bridge)
            bridge.tableInsertionEnded();
    }, true);

    // An image on the clipboard (and nothing else) goes in as an image of its own.
    document.addEventListener('paste', event => {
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
            change(() => document.execCommand('insertHTML', false, '<img src="' + reader.result + '">'));
        reader.readAsDataURL(item.getAsFile());
    });

    document.addEventListener('selectionchange', reportCaret);
    document.addEventListener('input', reportCaret);

    // Viewers tell which element was clicked: its tag, and for an image its address. A link
    // never takes a panel away from what it shows.
    document.addEventListener('click', event => {
        if (!(event.target instanceof Element))
            return;
        if (event.target.closest('a'))
            event.preventDefault();
        if (editable || !bridge)
            return;
        const target = event.target;
        const tag = target.tagName.toLowerCase();
        const src = target.hasAttribute('src') ? target.getAttribute('src') : target.textContent;
        bridge.elementClicked(tag, src);
    });

    window.orivexHtml = {
        setDocument(html, generation) {
            const parsed = new DOMParser().parseFromString(html, 'text/html');
            document.replaceChild(document.adoptNode(parsed.documentElement), document.documentElement);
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
            void document.body.offsetHeight;
            if (bridge)
                bridge.documentReady(generation);
        },
        html() {
            return document.body ? cleanCopy(document.body).innerHTML : '';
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
                    document.execCommand('insertHTML', false, fragment);
            });
            reportCaret();
        },
        insertText(text) {
            ensureCaret();
            change(() => document.execCommand('insertText', false, text));
        },
        insertLink(url) {
            ensureCaret();
            change(() => {
                if (window.getSelection().isCollapsed) {
                    const escaped = escapeAttribute(url);
                    document.execCommand('insertHTML', false, '<a href="' + escaped + '">' + escaped + '</a>');
                } else {
                    document.execCommand('createLink', false, url);
                }
            });
        },
        caretToStart() {
            if (!document.body)
                return;
            document.body.focus();
            const selection = window.getSelection();
            selection.removeAllRanges();
            const range = document.createRange();
            range.setStart(document.body, 0);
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
            change(() => document.execCommand(name, false, null));
            reportCaret();
        },
        caretState: caretState,
        setFontName(name) {
            ensureCaret();
            change(() => document.execCommand('fontName', false, name));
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
                document.execCommand(which, false, colour);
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
            for (let e = element(id); e; e = e.parentElement) {
                if (e === document.body || blockDisplays.has(getComputedStyle(e).display))
                    return handle(e);
            }
            return handle(document.body);
        },
        ancestorTags(id) {
            const tags = [];
            for (let e = element(id); e; e = e.parentElement)
                tags.push(e.tagName.toLowerCase());
            return tags;
        },
        addCss(id, declaration) {
            const target = element(id);
            const current = (target.getAttribute('style') || '').trim();
            const joined = current === '' ? declaration
                         : current + (current.endsWith(';') ? ' ' : '; ') + declaration;
            change(() => target.setAttribute('style', joined));
        },
        refresh() {
            void document.body.offsetHeight;
            reportCaret();
        },
        insertImage(src, floating) {
            ensureCaret();
            const style = floating ? ' style="float: ' + floating + ';"' : '';
            change(() => document.execCommand('insertHTML', false,
                                              '<img src="' + escapeAttribute(src) + '"' + style + '>'));
        },
        // The middle of the index-th element with that tag, in view coordinates.
        elementCenter(tag, index) {
            const found = document.getElementsByTagName(tag)[index];
            if (!found)
                return null;
            found.scrollIntoView({block: 'center'});
            const box = found.getBoundingClientRect();
            return {x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2)};
        },
    };

    new QWebChannel(qt.webChannelTransport, channel => {
        bridge = channel.objects.bridge;
        bridge.pageReady();
    });
})();
