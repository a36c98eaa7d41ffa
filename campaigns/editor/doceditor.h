#pragma once

#include "campaigns/editor/htmlcontrols.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <utility>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace campaigns {

class Overlay;
class TDataModule2;

// The document editor: the practice's HTML templates written in a rich-text editor, with merge
// fields, ready-made section blocks, and overlays to load, save, preview and read the source.
// The web controls come from the HTML editor module the first time the window is shown (or a
// handler needs them), so the hidden instance made at start-up never loads the web engine.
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
    void ColorComboChange();
    void BGColorComboChange();
    void HtmlEditor1CaretMoved(const CaretState& state);
    void MergeFieldDblClick(QTreeWidgetItem* item);
    void SaveDocument();

    // The editing control and the viewer panels; made from the module on first use.
    HtmlEditorControl& editor();
    HtmlViewerControl& docPreview();
    HtmlViewerControl& preview();
    QWidget* editorWidget();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ActionRow;
    void ensureBuilt();
    void buildToolBars(QVBoxLayout* layout);
    void buildActions();
    QWidget* buildSidePanel();
    void buildLoadOverlay();
    void buildPreviewOverlay();
    void buildSaveOverlay();
    void buildSourceOverlay();
    void wireHandlers();
    void runAction(const ActionRow& row);
    void showSaveOverlay();
    void openFile();
    void saveFile();
    void addCharacter();
    void addLink();
    void updateBlocking();
    HtmlViewerControl& viewerIn(QWidget*& view, QWidget* host, const QString& name);

    TDataModule2& data_;
    QWidget* page_ = nullptr;
    QWidget* editorHost_ = nullptr;
    QWidget* HtmlEditor1 = nullptr;

    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QList<QAction*> formatActions_; // buttons 11 to 20, in order
    QComboBox* FontCombo = nullptr;
    QComboBox* FontSizeCombo = nullptr;
    QComboBox* ColorCombo = nullptr;
    QComboBox* BGColorCombo = nullptr;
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

    QList<Overlay*> overlays_;
    int lastColor_ = -1;
    int lastBackground_ = -1;
};

} // namespace campaigns
