#pragma once

// The HTML editing control and the viewer panels of the document editor. They live in a module
// of their own (loaded when a window that shows a page first needs one) so that the Campaign
// Manager's start-up does not load the web engine; the widgets implement these interfaces and
// are reached with qobject_cast. Everything here is header-only, as the module links nothing
// of the program.

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace campaigns {

// The text style at the caret.
struct CaretStyle {
    QString fontName;
    double fontSizePx = 0;
    QColor color;
    QColor background; // invalid when the text has no background of its own
};

// Formats that are on at the caret, for the tool bar's toggle buttons.
enum class Format {
    Bold,
    Italic,
    Underline,
    Strikeout,
    Subscript,
    Superscript,
    AlignLeft,
    AlignCenter,
    AlignRight,
    Justify,
};
inline constexpr int kFormatCount = 10;

struct CaretState {
    CaretStyle style;
    bool formats[kFormatCount] = {};
    bool isOn(Format f) const { return formats[static_cast<int>(f)]; }
};

// Editing commands the engine carries out itself, on the selection or at the caret.
enum class EditCommand {
    Cut,
    Copy,
    Paste,
    Undo,
    Redo,
    Bold,
    Italic,
    Underline,
    Strikeout,
    Subscript,
    Superscript,
    AlignLeft,
    AlignCenter,
    AlignRight,
    Justify,
    OrderedList,
    UnorderedList,
    Indent,
    Outdent,
    InsertRow,
    DeleteRow,
    InsertColumn,
    DeleteColumn,
};

// An element of the edited document, by a handle valid while the document is not replaced.
struct ElementRef {
    int id = 0;  // 0: no element
    QString tag; // lower case
    bool isValid() const { return id != 0; }
};

// Where an inserted image floats.
enum class ImageFloat { None, Left, Right };

class HtmlEditorControl {
public:
    virtual ~HtmlEditorControl() = default;

    // The document: its body's HTML, or the whole document as the engine serialises it.
    // Setting replaces the document (any size); reading waits for the engine, within a bound.
    // The document is data: none of its scripts runs. An answer that is not text reads as empty.
    virtual void setHtml(const QString& html) = 0;
    virtual QString html() = 0;
    virtual QString completeHtml() = 0;
    // Whether the document differs from the one last set or marked saved. Anything but a plain
    // "unchanged" from the engine (no answer, a failed script) counts as changed.
    virtual bool isModified() = 0;
    // The document as it was just stored (its complete HTML) is the unmodified one from now on,
    // and the text the page is made again with should its renderer stop.
    virtual void markSaved(const QString& completeHtml) = 0;
    // Whether the last document set is in place and editable.
    virtual bool isReady() const = 0;
    // Waits, within a bound, until it is; false when it is not.
    virtual bool waitForReady() = 0;
    // Called every time a document set with setHtml has become editable.
    virtual void setReadyHandler(std::function<void()> handler) = 0;
    // Called after the page's renderer stopped and the page was made again with the text last
    // set or marked saved (what was typed since is gone with the renderer).
    virtual void setStoppedHandler(std::function<void()> handler) = 0;

    virtual QString selectedText() = 0;
    virtual void insertHtml(const QString& fragment) = 0;
    virtual void insertText(const QString& text) = 0;
    virtual void caretToStart() = 0;
    virtual void runCommand(EditCommand command) = 0;
    // A link around the selection, or the address as a linked text at the caret.
    virtual void insertLink(const QString& url) = 0;

    virtual CaretState caretState() = 0;
    virtual void setFontName(const QString& name) = 0;
    virtual void setFontSizePx(int pixels) = 0;
    virtual void setTextColor(const QColor& color) = 0;
    virtual void setBackgroundColor(const QColor& color) = 0;
    // Called after the caret or selection moved, with the state there.
    virtual void setCaretMovedHandler(std::function<void(const CaretState&)> handler) = 0;

    virtual void setDefaultParagraphTag(const QString& tag) = 0;
    virtual void setStyleSheet(const QString& css) = 0;
    // The next click in the document places a table of that size with those attributes.
    virtual void beginTableInsertion(int columns, int rows, const QString& attributes) = 0;
    virtual bool isInsertingTable() const = 0;
    // Turns the engine's spell checking on for the dictionaries it has; false when it has none.
    virtual bool enableSpellChecking() = 0;

    // For the image manager.
    virtual ElementRef elementAtCaret() = 0;
    virtual ElementRef blockAncestor(const ElementRef& element) = 0;
    virtual QStringList ancestorTags(const ElementRef& element) = 0;
    virtual void addCssDeclaration(const ElementRef& element, const QString& declaration) = 0;
    virtual void refresh() = 0;
    virtual void insertImage(const QString& src, ImageFloat floating) = 0;

    // The middle of the index-th element with that tag, in the view's coordinates (scrolled
    // into view first); for tests and the demo, which click there as a user would.
    virtual QPoint elementCenter(const QString& tag, int index) = 0;
};

// A read-only page: shows HTML and tells which element was clicked.
class HtmlViewerControl {
public:
    virtual ~HtmlViewerControl() = default;
    virtual void setHtml(const QString& html) = 0;
    // The HTML of the last document shown, once it is in place (the view reports it ready).
    virtual bool isReady() const = 0;
    virtual QString html() = 0;
    // tag in lower case; src the element's address (its src attribute for an image), else its text.
    virtual void
    setElementClickHandler(std::function<void(const QString& tag, const QString& src)> handler) = 0;
    virtual QPoint elementCenter(const QString& tag, int index) = 0;
};

// The module's entry points: each creates its control, or returns nullptr.
using CreateHtmlControlFunction = QWidget* (*)(QWidget* parent);
inline constexpr char kCreateHtmlEditorSymbol[] = "orivexCreateHtmlEditor";
inline constexpr char kCreateHtmlViewerSymbol[] = "orivexCreateHtmlViewer";

// Controls from the module (loaded on the first call and kept). Errors when it cannot be loaded.
QWidget* createHtmlEditor(QWidget* parent);
QWidget* createHtmlViewer(QWidget* parent);
HtmlEditorControl* htmlEditorOf(QWidget* widget);
HtmlViewerControl* htmlViewerOf(QWidget* widget);

} // namespace campaigns

#define OrivexHtmlEditor_iid "org.orivex.Campaigns.HtmlEditor/1"
#define OrivexHtmlViewer_iid "org.orivex.Campaigns.HtmlViewer/1"
Q_DECLARE_INTERFACE(campaigns::HtmlEditorControl, OrivexHtmlEditor_iid)
Q_DECLARE_INTERFACE(campaigns::HtmlViewerControl, OrivexHtmlViewer_iid)
