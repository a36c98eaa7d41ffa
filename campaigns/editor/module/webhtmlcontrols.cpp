// The HTML editor module: the only code of the Campaign Manager that links the web engine.
// Each control is a web view on a small page whose script (a Qt resource) holds the document;
// the program drives it with scripts and hears back over the web channel.
#include "campaigns/editor/htmlcontrols.h"

#include "platform/error.h"
#include "platform/webcertificate.h"
#include "platform/webrequestguard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

// The engine's own set-up of the OpenGL context it shares with Qt. Qt runs it by itself only
// when the engine is loaded before the application object exists; this module is loaded
// later, so it runs it before the first view (a second call does nothing).
namespace QtWebEngineCore {
Q_DECL_IMPORT void initialize();
}

namespace campaigns {

namespace {

// How long a question to the page may take before the user is told; the engine's first page
// on a busy machine takes a few seconds.
constexpr int kAnswerTimeoutMs = 30000;

const QString kStoppedError = QStringLiteral(
    "The editor stopped while it was asked for the document; it has been made again with the last text "
    "the program holds. Try again.");

const QString kShellPage = QStringLiteral("<!DOCTYPE html><html><head></head><body></body></html>");

QString resourceText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::Error(QStringLiteral("The HTML editor is incomplete: %1 is missing").arg(path));
    return QString::fromUtf8(file.readAll());
}

// A text as a script literal.
QString literal(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QColor colourOf(const QString& text) {
    return text.isEmpty() ? QColor() : QColor::fromString(text);
}

// Dictionaries the engine finds: the folder named by QTWEBENGINE_DICTIONARIES_PATH, else
// "qtwebengine_dictionaries" beside the program.
QStringList spellCheckLanguages() {
    QString folder = qEnvironmentVariable("QTWEBENGINE_DICTIONARIES_PATH");
    if (folder.isEmpty())
        folder =
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("qtwebengine_dictionaries"));
    QStringList languages;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.bdic")}, QDir::Files))
        languages.append(name.chopped(5));
    return languages;
}

// What the page calls; each call becomes a call of the view's handler.
class Bridge : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::function<void()> onPageReady;
    std::function<void(int)> onDocumentReady;
    std::function<void(int)> onDocumentFailed;
    std::function<void(const QString&)> onCaretMoved;
    std::function<void()> onTableInsertionEnded;
    std::function<void(const QString&, const QString&)> onElementClicked;

public Q_SLOTS:
    void pageReady() {
        if (onPageReady)
            onPageReady();
    }
    void documentReady(int generation) {
        if (onDocumentReady)
            onDocumentReady(generation);
    }
    void documentFailed(int generation) {
        if (onDocumentFailed)
            onDocumentFailed(generation);
    }
    void caretMoved(const QString& json) {
        if (onCaretMoved)
            onCaretMoved(json);
    }
    void tableInsertionEnded() {
        if (onTableInsertionEnded)
            onTableInsertionEnded();
    }
    void elementClicked(const QString& tag, const QString& src) {
        if (onElementClicked)
            onElementClicked(tag, src);
    }
};

// The control page: it shows what the program gives it and goes nowhere else. Links, forms
// and refreshes in a document are refused, so a panel never turns into another site with the
// program's channel still attached.
class ControlPage : public QWebEnginePage {
    Q_OBJECT
public:
    // The shell page may load once more, after its renderer stopped.
    void allowShellAgain() { shellLoaded_ = false; }

    explicit ControlPage(QObject* parent) : QWebEnginePage(parent) {
        // The images of a document come from the practice server: its certificate goes to the
        // suite's trust policy.
        connect(this, &QWebEnginePage::certificateError, this,
                [](QWebEngineCertificateError error) { platform::webengine::answerCertificateError(error); });
        // A document fetches only from the practice server, in every frame.
        platform::webengine::guardRequests(this);
    }

protected:
    bool acceptNavigationRequest(const QUrl&, NavigationType, bool isMainFrame) override {
        // The one navigation allowed is the empty shell page the view starts on.
        if (!isMainFrame || shellLoaded_)
            return false;
        shellLoaded_ = true;
        return true;
    }

private:
    bool shellLoaded_ = false;
};

// Documents are data: the page runs no script of theirs (event handlers, script elements,
// javascript: links). The program's script and the channel live in a world of their own.
constexpr quint32 kControlWorld = QWebEngineScript::ApplicationWorld;

// A view on the control page. Scripts sent before the page is up wait and go in order.
class DocumentView : public QWebEngineView {
    Q_OBJECT
public:
    explicit DocumentView(QWidget* parent) : QWebEngineView(parent), bridge_(new Bridge(this)) {
        setPage(new ControlPage(this));
        auto* channel = new QWebChannel(this);
        channel->registerObject(QStringLiteral("bridge"), bridge_);
        page()->setWebChannel(channel, kControlWorld);
        QWebEngineScript script;
        script.setName(QStringLiteral("orivex-html-control"));
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setWorldId(kControlWorld);
        script.setSourceCode(resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + u'\n' +
                             resourceText(QStringLiteral(":/orivex/htmlcontrol.js")));
        page()->scripts().insert(script);
        QWebEngineSettings* settings = page()->settings();
        settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
        settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
        setContextMenuPolicy(Qt::NoContextMenu);

        bridge_->onPageReady = [this] {
            pageReady_ = true;
            const QStringList waiting = std::exchange(pending_, {});
            for (const QString& code : waiting)
                page()->runJavaScript(code, kControlWorld);
            wake();
        };
        bridge_->onDocumentReady = [this](int generation) {
            if (generation != generation_)
                return;
            documentReady_ = true;
            wake();
            if (readyHandler_)
                readyHandler_();
        };
        bridge_->onDocumentFailed = [this](int generation) {
            if (generation != generation_)
                return;
            documentFailed_ = true;
            wake();
        };
        // A renderer that stopped (crashed, killed, out of memory) takes the page with it: the
        // page is made again with the settings and the last text the program holds, and whoever
        // asked the page something is told instead of waiting out the bound.
        connect(page(), &QWebEnginePage::renderProcessTerminated, this,
                [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                    if (status != QWebEnginePage::NormalTerminationStatus)
                        restart();
                });
        QWebEngineView::setHtml(kShellPage);
    }

    // Called after the page was made again.
    void setStoppedHandler(std::function<void()> handler) { stoppedHandler_ = std::move(handler); }

protected:
    // A script that sets the page up (its style sheet, editing): run now, and again whenever the
    // page is made again. The last one of each kind counts.
    void setUp(const QString& kind, const QString& code) {
        setUpScripts_.insert(kind, code);
        run(code);
    }

    // Runs a script once the page is up; scripts keep their order.
    void run(const QString& code) {
        if (pageReady_)
            page()->runJavaScript(code, kControlWorld);
        else
            pending_.append(code);
    }

    // Runs a script and waits for its result, within a bound; user input waits meanwhile.
    QVariant evaluate(const QString& code) {
        const int restarts = restarts_;
        waitFor([this] { return pageReady_; });
        struct Answer {
            bool done = false;
            QVariant value;
        };
        auto answer = std::make_shared<Answer>();
        QPointer<DocumentView> self(this);
        page()->runJavaScript(code, kControlWorld, [answer, self](const QVariant& value) {
            answer->done = true;
            answer->value = value;
            if (self && self->waiting_)
                self->waiting_->quit();
        });
        waitFor([answer, this, restarts] { return answer->done || restarts_ != restarts; });
        if (restarts_ != restarts)
            throw platform::Error(kStoppedError);
        return answer->value;
    }

    // Waits within the bound for the last document set to be in place.
    bool waitForDocument() {
        try {
            waitFor([this] { return documentReady_ || documentFailed_; });
        } catch (const platform::Error&) {
            return false;
        }
        return documentReady_;
    }

    void waitFor(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            const qint64 left = kAnswerTimeoutMs - clock.elapsed();
            if (left <= 0)
                throw platform::Error(
                    QStringLiteral("The HTML editor did not answer within %1 seconds. Try "
                                   "again; if it keeps failing, close and reopen the editor.")
                        .arg(kAnswerTimeoutMs / 1000));
            QEventLoop loop;
            const QPointer<QEventLoop> outer = waiting_;
            waiting_ = &loop;
            QTimer::singleShot(left, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
            waiting_ = outer;
        }
    }

    void setDocument(const QString& html) {
        lastText_ = html;
        ++generation_;
        documentReady_ = false;
        documentFailed_ = false;
        // A document the page cannot take is reported, so that no one waits for it.
        // One arg() for both: a "%2" in the document (an address's "%2F") stays as it is.
        run(QStringLiteral(
                "try { orivexHtml.setDocument(%1, %2); } catch (e) { orivexHtml.documentFailed(%2); }")
                .arg(literal(html), QString::number(generation_)));
    }

    void restart() {
        ++restarts_;
        pageReady_ = false;
        documentReady_ = false;
        pending_.clear();
        wake();
        // The page is loaded again once the engine has finished telling of the old one.
        QMetaObject::invokeMethod(
            this,
            [this] {
                static_cast<ControlPage*>(page())->allowShellAgain();
                QWebEngineView::setHtml(kShellPage);
                for (const QString& code : std::as_const(setUpScripts_))
                    run(code);
                setDocument(lastText_);
                if (stoppedHandler_)
                    stoppedHandler_();
            },
            Qt::QueuedConnection);
    }

    QPoint centerOf(const QString& tag, int index) {
        const QVariantMap point =
            evaluate(QStringLiteral("orivexHtml.elementCenter(%1, %2)").arg(literal(tag)).arg(index)).toMap();
        if (point.isEmpty())
            throw platform::Error(QStringLiteral("No element %1 number %2 in the page").arg(tag).arg(index));
        return {point.value(QStringLiteral("x")).toInt(), point.value(QStringLiteral("y")).toInt()};
    }

    void wake() {
        if (waiting_)
            waiting_->quit();
    }

    Bridge* bridge_;
    QPointer<QEventLoop> waiting_;
    bool pageReady_ = false;
    bool documentReady_ = false;
    bool documentFailed_ = false;
    int generation_ = 0;
    int restarts_ = 0;
    QStringList pending_;
    QMap<QString, QString> setUpScripts_;
    // What the page is made again with: the text last set, or last saved.
    QString lastText_;
    std::function<void()> readyHandler_;
    std::function<void()> stoppedHandler_;
};

class WebHtmlEditor final : public DocumentView, public HtmlEditorControl {
    Q_OBJECT
    Q_INTERFACES(campaigns::HtmlEditorControl)

public:
    explicit WebHtmlEditor(QWidget* parent) : DocumentView(parent) {
        setObjectName(QStringLiteral("HtmlEditor1"));
        setUp(QStringLiteral("editable"), QStringLiteral("orivexHtml.setEditable(true, false)"));
        bridge_->onCaretMoved = [this](const QString& json) {
            if (caretHandler_)
                caretHandler_(stateFrom(QJsonDocument::fromJson(json.toUtf8()).object().toVariantMap()));
        };
        bridge_->onTableInsertionEnded = [this] {
            insertingTable_ = false;
            unsetCursor();
        };
    }

    void setHtml(const QString& html) override { setDocument(html); }
    QString html() override { return evaluate(QStringLiteral("orivexHtml.html()")).toString(); }
    // Anything but text (no answer, a script that failed) reads as empty, never as a document.
    QString completeHtml() override { return text(QStringLiteral("orivexHtml.completeHtml()")); }
    // Only a plain "no" is unchanged: no answer, a failed script or anything else counts as
    // changed, so that nothing is discarded without the question.
    bool isModified() override {
        try {
            const QVariant answer = evaluate(QStringLiteral("orivexHtml.isModified()"));
            return !(answer.typeId() == QMetaType::Bool && !answer.toBool());
        } catch (const platform::Error&) {
            return true;
        }
    }
    void markSaved(const QString& html) override {
        lastText_ = html;
        call(QStringLiteral("markSaved"), literal(html));
    }
    bool isReady() const override { return documentReady_; }
    bool waitForReady() override { return waitForDocument(); }
    void setReadyHandler(std::function<void()> handler) override { readyHandler_ = std::move(handler); }
    void setStoppedHandler(std::function<void()> handler) override {
        DocumentView::setStoppedHandler(std::move(handler));
    }

    QString selectedText() override {
        return evaluate(QStringLiteral("window.getSelection().toString()")).toString();
    }
    void insertHtml(const QString& fragment) override {
        call(QStringLiteral("insertHtml"), literal(fragment));
    }
    void insertText(const QString& text) override { call(QStringLiteral("insertText"), literal(text)); }
    void caretToStart() override { run(QStringLiteral("orivexHtml.caretToStart()")); }
    void insertLink(const QString& url) override { call(QStringLiteral("insertLink"), literal(url)); }

    void runCommand(EditCommand command) override {
        // The clipboard is the engine's, as a key press would use it; undo is the page's own
        // history, which covers the changes made by script as well.
        switch (command) {
        case EditCommand::Cut:
            return triggerPageAction(QWebEnginePage::Cut);
        case EditCommand::Copy:
            return triggerPageAction(QWebEnginePage::Copy);
        case EditCommand::Paste:
            return triggerPageAction(QWebEnginePage::Paste);
        case EditCommand::Undo:
            return run(QStringLiteral("orivexHtml.undo()"));
        case EditCommand::Redo:
            return run(QStringLiteral("orivexHtml.redo()"));
        default:
            break;
        }
        call(QStringLiteral("command"), literal(QString::fromLatin1(commandName(command))));
    }

    CaretState caretState() override {
        return stateFrom(evaluate(QStringLiteral("orivexHtml.caretState()")).toMap());
    }
    void setFontName(const QString& name) override { call(QStringLiteral("setFontName"), literal(name)); }
    void setFontSizePx(int pixels) override {
        call(QStringLiteral("setFontSizePx"), QString::number(pixels));
    }
    void setTextColor(const QColor& color) override {
        call(QStringLiteral("setColor"), QStringLiteral("'foreColor', ") + literal(color.name()));
    }
    void setBackgroundColor(const QColor& color) override {
        call(QStringLiteral("setColor"),
             QStringLiteral("'hiliteColor', ") +
                 literal(color.isValid() ? color.name() : QStringLiteral("transparent")));
    }
    void setCaretMovedHandler(std::function<void(const CaretState&)> handler) override {
        caretHandler_ = std::move(handler);
    }

    void setDefaultParagraphTag(const QString& tag) override {
        setUp(QStringLiteral("paragraph"),
              QStringLiteral("orivexHtml.setDefaultParagraphTag(%1)").arg(literal(tag)));
    }
    void setStyleSheet(const QString& css) override {
        setUp(QStringLiteral("sheet"), QStringLiteral("orivexHtml.setStyleSheet(%1)").arg(literal(css)));
    }
    void beginTableInsertion(int columns, int rows, const QString& attributes) override {
        insertingTable_ = true;
        setCursor(Qt::CrossCursor);
        run(QStringLiteral("orivexHtml.beginTable(%1, %2, %3)")
                .arg(columns)
                .arg(rows)
                .arg(literal(attributes)));
    }
    bool isInsertingTable() const override { return insertingTable_; }

    bool enableSpellChecking() override {
        const QStringList languages = spellCheckLanguages();
        if (languages.isEmpty())
            return false;
        QWebEngineProfile* profile = page()->profile();
        profile->setSpellCheckLanguages(languages);
        profile->setSpellCheckEnabled(true);
        setUp(QStringLiteral("editable"), QStringLiteral("orivexHtml.setEditable(true, true)"));
        return true;
    }

    ElementRef elementAtCaret() override {
        return refFrom(evaluate(QStringLiteral("orivexHtml.elementAtCaret()")));
    }
    ElementRef blockAncestor(const ElementRef& element) override {
        return refFrom(evaluate(QStringLiteral("orivexHtml.blockAncestor(%1)").arg(element.id)));
    }
    QStringList ancestorTags(const ElementRef& element) override {
        return evaluate(QStringLiteral("orivexHtml.ancestorTags(%1)").arg(element.id)).toStringList();
    }
    void addCssDeclaration(const ElementRef& element, const QString& declaration) override {
        call(QStringLiteral("addCss"),
             QString::number(element.id) + QStringLiteral(", ") + literal(declaration));
    }
    void refresh() override { run(QStringLiteral("orivexHtml.refresh()")); }
    void insertImage(const QString& src, ImageFloat floating) override {
        const QString side = floating == ImageFloat::Left    ? QStringLiteral("'left'")
                             : floating == ImageFloat::Right ? QStringLiteral("'right'")
                                                             : QStringLiteral("''");
        call(QStringLiteral("insertImage"), literal(src) + QStringLiteral(", ") + side);
    }

    QPoint elementCenter(const QString& tag, int index) override { return centerOf(tag, index); }

private:
    QString text(const QString& code) {
        const QVariant answer = evaluate(code);
        return answer.typeId() == QMetaType::QString ? answer.toString() : QString();
    }

    void call(const QString& function, const QString& arguments) {
        run(QStringLiteral("orivexHtml.") + function + u'(' + arguments + u')');
    }

    void triggerPageAction(QWebEnginePage::WebAction action) { page()->triggerAction(action); }

    static const char* commandName(EditCommand command) {
        switch (command) {
        case EditCommand::Bold:
            return "bold";
        case EditCommand::Italic:
            return "italic";
        case EditCommand::Underline:
            return "underline";
        case EditCommand::Strikeout:
            return "strikeThrough";
        case EditCommand::Subscript:
            return "subscript";
        case EditCommand::Superscript:
            return "superscript";
        case EditCommand::AlignLeft:
            return "justifyLeft";
        case EditCommand::AlignCenter:
            return "justifyCenter";
        case EditCommand::AlignRight:
            return "justifyRight";
        case EditCommand::Justify:
            return "justifyFull";
        case EditCommand::OrderedList:
            return "insertOrderedList";
        case EditCommand::UnorderedList:
            return "insertUnorderedList";
        case EditCommand::Indent:
            return "indent";
        case EditCommand::Outdent:
            return "outdent";
        case EditCommand::InsertRow:
            return "insertRow";
        case EditCommand::DeleteRow:
            return "deleteRow";
        case EditCommand::InsertColumn:
            return "insertColumn";
        case EditCommand::DeleteColumn:
            return "deleteColumn";
        default:
            return "";
        }
    }

    static CaretState stateFrom(const QVariantMap& map) {
        CaretState state;
        state.style.fontName = map.value(QStringLiteral("fontName")).toString();
        state.style.fontSizePx = map.value(QStringLiteral("fontSizePx")).toDouble();
        state.style.color = colourOf(map.value(QStringLiteral("color")).toString());
        state.style.background = colourOf(map.value(QStringLiteral("background")).toString());
        const QVariantList formats = map.value(QStringLiteral("formats")).toList();
        for (int i = 0; i < kFormatCount && i < formats.size(); ++i)
            state.formats[i] = formats.at(i).toBool();
        return state;
    }

    static ElementRef refFrom(const QVariant& value) {
        const QVariantMap map = value.toMap();
        return {map.value(QStringLiteral("id")).toInt(), map.value(QStringLiteral("tag")).toString()};
    }

    std::function<void(const CaretState&)> caretHandler_;
    bool insertingTable_ = false;
};

class WebHtmlViewer final : public DocumentView, public HtmlViewerControl {
    Q_OBJECT
    Q_INTERFACES(campaigns::HtmlViewerControl)

public:
    explicit WebHtmlViewer(QWidget* parent) : DocumentView(parent) {
        setObjectName(QStringLiteral("HtPanel"));
        // The handler runs after the page's call has returned: it may ask a page for an
        // answer, and the engine delivers none while one of its calls is still running.
        bridge_->onElementClicked = [this](const QString& tag, const QString& src) {
            QMetaObject::invokeMethod(
                this,
                [this, tag, src] {
                    if (clickHandler_)
                        clickHandler_(tag, src);
                },
                Qt::QueuedConnection);
        };
    }

    void setHtml(const QString& html) override { setDocument(html); }
    bool isReady() const override { return documentReady_; }
    QString html() override { return evaluate(QStringLiteral("orivexHtml.html()")).toString(); }
    void setElementClickHandler(std::function<void(const QString&, const QString&)> handler) override {
        clickHandler_ = std::move(handler);
    }
    QPoint elementCenter(const QString& tag, int index) override { return centerOf(tag, index); }

private:
    std::function<void(const QString&, const QString&)> clickHandler_;
};

} // namespace

} // namespace campaigns

ORIVEX_CERTIFICATE_JUDGE_ENTRY
ORIVEX_REQUEST_POLICY_ENTRY

extern "C" Q_DECL_EXPORT QWidget* orivexCreateHtmlEditor(QWidget* parent) {
    QtWebEngineCore::initialize();
    return new campaigns::WebHtmlEditor(parent);
}

extern "C" Q_DECL_EXPORT QWidget* orivexCreateHtmlViewer(QWidget* parent) {
    QtWebEngineCore::initialize();
    return new campaigns::WebHtmlViewer(parent);
}

#include "webhtmlcontrols.moc"
