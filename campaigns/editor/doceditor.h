#pragma once

#include "campaigns/editor/htmlcontrols.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace campaigns {

class FormatPickers;
class Overlay;
class TDataModule2;
struct EditorAction;

// The document editor: the practice's HTML templates written in a rich-text editor, with merge
// fields, ready-made section blocks, and overlays to load, save, preview and read the source.
// The web controls come from the HTML editor module the first time the window is shown (or a
// handler needs them), so the hidden instance made at start-up never loads the web engine.
//
// The class is written in five files: doceditor.cpp (start-up, the controls, formats, merge
// fields, sections, tables), editorwindow.cpp (the widget tree, tool bars, overlays and their
// wiring, Escape), editoractions.cpp (the action list as data), documentlifecycle.cpp (New,
// Load, Save, Save As, Source, Preview, and the question before unsaved changes are lost),
// imagemanager.cpp (the image manager).
class TDocEditor : public QDialog {
    Q_OBJECT
public:
    TDocEditor(TDataModule2& data, QWidget* owner);
    ~TDocEditor() override;

    // Start-up of the window: overlays hidden, no images folder, the merge-field tree.
    void FormCreate();

    // Handed over by the main window; the editor does not use it.
    QString SelectedPractice;
    // The document being edited (empty for a new one) and its images folder ("none" without).
    QString loadedDocID;
    QString loadedDocName;
    QString imagesFolder;
    // (doc_name, doc_id) of each item of the load list.
    QList<std::pair<QString, QString>> emailDocs;

    // Event handlers, named after their control and event.
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void ListBoxLoadDocClick(int index);
    void ListBoxLoadDocDblClick(int index);
    void Edit1ChangeTracking();
    void Button3Click();
    void SpeedButton28Click();
    void SpeedButton33Click();
    void SpeedButton34Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void SectionButtonClick(int button);
    void FontComboFontNameSelected(const QString& name);
    void FontSizeComboFontSizeSelected(const QString& points);
    // Bound to every pick of the drop-down, the colour already shown included.
    void ColorComboChange();
    void BGColorComboChange();
    void HtmlEditor1CaretMoved(const CaretState& state);
    void MergeFieldDblClick(QTreeWidgetItem* item);
    void SaveDocument();

    // The image manager: the images of the document's folder on the web server, an upload
    // into it, and an image put in at the caret or behind the block around it.
    void ShowImageManager();
    void SelectFileBtnClick();
    void HtPanel1ElementClick(const QString& tag, const QString& src);
    void InsertImage();

    // The editing control and the viewer panels; made from the module on first use.
    HtmlEditorControl& editor();
    HtmlViewerControl& docPreview();
    HtmlViewerControl& preview();
    HtmlViewerControl& imagePanel();
    QWidget* editorWidget();

    // Closing (title bar, Alt+F4, close()) asks first when there are unsaved changes.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape closes the innermost overlay and nothing else.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ensureBuilt();
    void buildToolBars(QVBoxLayout* layout);
    void buildActions();
    QToolButton* addToolBar1Button(int number, const QHash<int, QAction*>& actions);
    QWidget* buildSidePanel();
    void buildLoadOverlay();
    void buildPreviewOverlay();
    void buildSaveOverlay();
    void buildSourceOverlay();
    void buildImageManagerOverlay();
    void wireHandlers();
    void runAction(const EditorAction& action);
    void showSaveOverlay();
    void hideSaveOverlay();
    void closeInnermostOverlay();
    // Tab goes through the tool bars left to right, the document, then the side panel (the
    // document is made last, and the second tool bar's pickers before the first tool bar).
    void setReadingOrder();
    bool listKeyPress(QObject* list, int key);
    // Runs the step when it loses nothing: with unsaved changes it asks "Save changes to
    // NAME?" first (Save, Discard, Cancel). Save of an unnamed document asks for its name and
    // runs the step once it is saved; a save that does not happen stops the step.
    void whenChangesAreSafe(std::function<void()> step);
    void newDocument();
    void loadDocument(const QString& docName, const QString& docId);

    // What the editor's fields say of the document on the page. A document set on the page
    // takes its identity only once the page holds it, so that a Save never writes one
    // document's text under another's id.
    struct Identity {
        QString docId;
        QString docName;
        QString caption;
        std::optional<QString> imagesFolder; // nullopt: the folder stays as it is
        QString storedDigest;                // of the stored text as loaded; null for a null text
    };
    void showDocument(const QString& html, Identity identity);
    void documentShown();
    enum class SaveOutcome { Saved, NotSaved, SaveAsShown };
    SaveOutcome storeDocument();
    void openFile();
    void saveFile();
    void addCharacter();
    void addLink();
    void updateBlocking();
    HtmlViewerControl& viewerIn(QWidget*& view, QWidget* host, const QString& name,
                                const QString& accessibleName);

    TDataModule2& data_;
    QWidget* page_ = nullptr;
    QWidget* editorHost_ = nullptr;
    QWidget* HtmlEditor1 = nullptr;

    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QList<QAction*> formatActions_; // buttons 11 to 20, in order
    FormatPickers* pickers_ = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTabWidget* TabControl1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QTreeWidgetItem* TreeViewItemPatMain = nullptr;
    QTreeWidgetItem* TreeViewItemApptMain = nullptr;
    QTreeWidgetItem* TreeViewItemPracMain = nullptr;

    Overlay* RectangleLoadDocument = nullptr;
    QListWidget* ListBoxLoadDoc = nullptr;
    QWidget* docPreviewHost_ = nullptr;
    QWidget* HtPanelDocPreview = nullptr;

    Overlay* RectanglePreview = nullptr;
    QWidget* previewHost_ = nullptr;
    QWidget* HtPanelPreview = nullptr;

    Overlay* RectangleSaveAs = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button3 = nullptr;

    Overlay* RectangleViewSource = nullptr;
    QPlainTextEdit* MemoDocSource = nullptr;

    Overlay* RectangleImageManager = nullptr;
    QWidget* imagePanelHost_ = nullptr;
    QWidget* HtPanel1 = nullptr;
    QLineEdit* FileNameEdit = nullptr;
    QRadioButton* AlignInline = nullptr;
    QRadioButton* AlignLeft = nullptr;
    QRadioButton* AlignRight = nullptr;
    QRadioButton* AlignBackground = nullptr;
    QLineEdit* UrlEdit = nullptr;
    QComboBox* ElementCombo = nullptr;
    QComboBox* ElementCombo2 = nullptr;

    QList<Overlay*> overlays_;
    // The step a "Save" in the question waits for, run once the document has its name.
    std::function<void()> afterSave_;
    // The identity of the document set on the page and not yet in place there.
    std::optional<Identity> arriving_;
    // The digest of the loaded row's text as last read or written (null: the text was null).
    QString storedDigest_;
};

} // namespace campaigns
