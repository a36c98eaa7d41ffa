#include "campaigns/editor/doceditor.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/documentrules.h"
#include "campaigns/editor/imagerules.h"
#include "campaigns/main/overlay.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/folders.h"
#include "platform/guard.h"
#include "platform/http.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace campaigns {

namespace {

const QString kCaption = QStringLiteral("Document Editor");
const QString kDamagedText = QStringLiteral(
    "The stored text of this document is damaged (its Base64 part does not decode), so it is shown as it "
    "is stored. Check it before saving.");
const QString kHtmlFilter = QStringLiteral("HTML documents (*.html *.htm);;All Files (*)");
constexpr int kPreviewHeight = 556;

// The text colours offered; the background list begins with "None".
const struct NamedColour {
    const char* name;
    QRgb rgb;
} kColours[] = {
    {"Black", 0x000000}, {"White", 0xFFFFFF},  {"Grey", 0x808080},   {"Silver", 0xC0C0C0},
    {"Red", 0xFF0000},   {"Maroon", 0x800000}, {"Orange", 0xFFA500}, {"Yellow", 0xFFFF00},
    {"Green", 0x008000}, {"Lime", 0x00FF00},   {"Teal", 0x008080},   {"Aqua", 0x00FFFF},
    {"Blue", 0x0000FF},  {"Navy", 0x000080},   {"Purple", 0x800080}, {"Fuchsia", 0xFF00FF},
};

const int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

QIcon swatch(const QColor& colour) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.setBrush(colour.isValid() ? QBrush(colour) : QBrush(Qt::white, Qt::BDiagPattern));
    painter.drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
}

// Shows the colour in the drop-down, adding it when it is not one of the list's.
void showColour(QComboBox* combo, const QColor& colour) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).value<QColor>() == colour) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->addItem(swatch(colour), colour.name(), colour);
    combo->setCurrentIndex(combo->count() - 1);
}

QToolButton* newToolButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    return button;
}

QPushButton* newPushButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

// A host that lays out the one web control put into it later.
QWidget* newHost(const QString& name, QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName(name);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    return host;
}

} // namespace

// One action of the editor's action list: its hint, short cut and button, and what it does.
struct TDocEditor::ActionRow {
    const char* name;
    const char* text; // what the button shows
    const char16_t* hint;
    QKeySequence shortcut;
    int button; // 0: none
    std::function<void(TDocEditor&)> run;
};

namespace {
std::function<void(TDocEditor&)> command(EditCommand c) {
    return [c](TDocEditor& window) { window.editor().runCommand(c); };
}
} // namespace

TDocEditor::TDocEditor(TDataModule2& data, QWidget* owner) : QDialog(owner), data_(data) {
    setObjectName(QStringLiteral("DocEditor"));
    setWindowTitle(kCaption);
    resize(1024, 650);

    page_ = new QWidget(this);
    page_->setObjectName(QStringLiteral("EditorPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page_);
    auto* layout = new QVBoxLayout(page_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Splitter1 = new QSplitter(Qt::Horizontal, page_);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    editorHost_ = newHost(QStringLiteral("HtmlEditor1Host"), Splitter1);
    editorHost_->setMinimumWidth(20);
    editorHost_->setStyleSheet(QStringLiteral("#HtmlEditor1Host { background: white; }"));
    Splitter1->addWidget(editorHost_);
    Splitter1->addWidget(buildSidePanel());
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({1024 - 204, 204});
    layout->addWidget(Splitter1, 1);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this,
            platform::guarded([this](QTreeWidgetItem* item, int) { MergeFieldDblClick(item); }));
}

// The rest of the window is made when it is first shown or used: the instance made hidden at
// start-up only reads the merge fields, and building its tool bars and overlays would cost
// the program's start more than that.
void TDocEditor::ensureBuilt() {
    if (ToolBar1)
        return;
    buildToolBars(static_cast<QVBoxLayout*>(page_->layout()));
    buildActions();
    buildLoadOverlay();
    buildPreviewOverlay();
    buildSaveOverlay();
    buildSourceOverlay();
    buildImageManagerOverlay();
    wireHandlers();
    for (Overlay* overlay : overlays_)
        overlay->hide();
}

TDocEditor::~TDocEditor() = default;

void TDocEditor::buildToolBars(QVBoxLayout* layout) {
    ToolBar1 = new QToolBar(page_);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(33);
    layout->insertWidget(0, ToolBar1);
    ToolBar1->setIconSize(QSize(18, 18));
    // Thirty-two buttons share the window's width.
    ToolBar1->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 1px; }"));
    ToolBar1->layout()->setSpacing(0);
    QFont compact = ToolBar1->font();
    compact.setPointSizeF(compact.pointSizeF() - 1);
    ToolBar1->setFont(compact);

    ToolBar2 = new QToolBar(page_);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setFixedHeight(28);
    // Filled with the installed fonts when the window is first shown: reading them costs the
    // hidden editor of start-up more than the rest of its window.
    FontCombo = new QComboBox(ToolBar2);
    FontCombo->setObjectName(QStringLiteral("FontCombo"));
    FontCombo->setEditable(true);
    FontCombo->setInsertPolicy(QComboBox::NoInsert);
    FontCombo->lineEdit()->setPlaceholderText(QStringLiteral("Font Name"));
    FontCombo->setToolTip(QStringLiteral("Font Name"));
    FontCombo->setCurrentIndex(-1);
    FontCombo->setMinimumWidth(180);
    FontSizeCombo = new QComboBox(ToolBar2);
    FontSizeCombo->setObjectName(QStringLiteral("FontSizeCombo"));
    FontSizeCombo->setEditable(true);
    for (int size : kFontSizes)
        FontSizeCombo->addItem(QString::number(size));
    FontSizeCombo->setCurrentIndex(-1);

    FontSizeCombo->lineEdit()->setPlaceholderText(QStringLiteral("Font Size"));
    FontSizeCombo->setToolTip(QStringLiteral("Font Size"));
    FontSizeCombo->setMinimumWidth(80);
    ColorCombo = new QComboBox(ToolBar2);
    ColorCombo->setObjectName(QStringLiteral("ColorCombo"));
    BGColorCombo = new QComboBox(ToolBar2);
    BGColorCombo->setObjectName(QStringLiteral("BGColorCombo"));
    BGColorCombo->addItem(swatch(QColor()), QStringLiteral("None"), QColor());
    for (const NamedColour& c : kColours) {
        const QColor colour = QColor::fromRgb(c.rgb);
        ColorCombo->addItem(swatch(colour), QString::fromLatin1(c.name), colour);
        BGColorCombo->addItem(swatch(colour), QString::fromLatin1(c.name), colour);
    }
    ColorCombo->setCurrentIndex(-1);
    BGColorCombo->setCurrentIndex(-1);

    ToolBar2->addWidget(FontCombo);
    ToolBar2->addWidget(FontSizeCombo);
    ToolBar2->addSeparator();
    ToolBar2->addWidget(new QLabel(QStringLiteral(" Text: "), ToolBar2));
    ToolBar2->addWidget(ColorCombo);
    ToolBar2->addWidget(new QLabel(QStringLiteral(" Background: "), ToolBar2));
    ToolBar2->addWidget(BGColorCombo);
    ToolBar2->addSeparator();
    auto* source = newToolButton(QStringLiteral("SpeedButton33"), ToolBar2);
    source->setText(QStringLiteral("View Source"));
    auto* previewButton = newToolButton(QStringLiteral("SpeedButton34"), ToolBar2);
    previewButton->setText(QStringLiteral("Preview Document"));
    ToolBar2->addWidget(source);
    ToolBar2->addWidget(previewButton);
    layout->insertWidget(1, ToolBar2);
}

void TDocEditor::buildActions() {
    // The action list: buttons 5 to 26 and 29 to 32 run these; two have no button.
    static const QList<ActionRow> rows = {
        {"ActionFileOpen", "Open", u"", QKeySequence(Qt::CTRL | Qt::Key_O), 0, &TDocEditor::openFile},
        // Ctrl+S is listed for strikeout as well; the first action in the list keeps it.
        {"ActionFileSave", "Save", u"Save", QKeySequence(Qt::CTRL | Qt::Key_S), 0, &TDocEditor::saveFile},
        {"ActionCut", "\u2702", u"Cut", QKeySequence(Qt::CTRL | Qt::Key_X), 5, command(EditCommand::Cut)},
        {"ActionPaste", "Paste", u"&Paste", QKeySequence(Qt::CTRL | Qt::Key_V), 6,
         command(EditCommand::Paste)},
        {"ActionCopy", "Copy", u"&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), 7, command(EditCommand::Copy)},
        {"ActionPasteImage", "Img", u"Paste Image", {}, 8, command(EditCommand::Paste)},
        {"ActionUndo", "\u21b6", u"Undo last action", {}, 9, command(EditCommand::Undo)},
        {"ActionRedo", "\u21b7", u"Redo last action", {}, 10, command(EditCommand::Redo)},
        {"ActionBold", "B", u"Bold", QKeySequence(Qt::CTRL | Qt::Key_B), 11, command(EditCommand::Bold)},
        {"ActionItalic", "I", u"Italic", QKeySequence(Qt::CTRL | Qt::Key_I), 12,
         command(EditCommand::Italic)},
        {"ActionUnderline", "U", u"Underline", QKeySequence(Qt::CTRL | Qt::Key_U), 13,
         command(EditCommand::Underline)},
        {"ActionStrikeout", "S", u"Strikeout", {}, 14, command(EditCommand::Strikeout)},
        {"ActionSubscript", "x\u2082", u"Subscript", {}, 15, command(EditCommand::Subscript)},
        {"ActionSuperscript", "x\u00b2", u"Superscript", {}, 16, command(EditCommand::Superscript)},
        {"ActionAlignLeft", "\u2190", u"Left alignment", QKeySequence(Qt::CTRL | Qt::Key_L), 17,
         command(EditCommand::AlignLeft)},
        {"ActionAlignCenter", "\u2194", u"Center alignment", QKeySequence(Qt::CTRL | Qt::Key_E), 18,
         command(EditCommand::AlignCenter)},
        {"ActionAlignRight", "\u2192", u"Right alignment", QKeySequence(Qt::CTRL | Qt::Key_R), 19,
         command(EditCommand::AlignRight)},
        {"ActionJustify", "\u2261", u"", {}, 20, command(EditCommand::Justify)},
        {"ActionOrderedList", "1.", u"Ordered list", {}, 21, command(EditCommand::OrderedList)},
        {"ActionUnorderedList", "\u2022", u"Unordered list", {}, 22, command(EditCommand::UnorderedList)},
        {"ActionIndent", "\u21e5", u"Increase Indent", QKeySequence(Qt::CTRL | Qt::Key_M), 23,
         command(EditCommand::Indent)},
        {"ActionOutdent", "\u21e4", u"Decrease Indent", {}, 24, command(EditCommand::Outdent)},
        {"ActionAddChar", "\u03a9", u"Add Char", {}, 25, &TDocEditor::addCharacter},
        {"ActionAddLink", "Link", u"Add URL", QKeySequence(Qt::CTRL | Qt::Key_K), 26, &TDocEditor::addLink},
        {"ActionInsertRow", "R+", u"Insert row", {}, 29, command(EditCommand::InsertRow)},
        {"ActionDeleteRow", "R\u2212", u"Delete row", {}, 30, command(EditCommand::DeleteRow)},
        {"ActionInsertColumn", "C+", u"Insert column", {}, 31, command(EditCommand::InsertColumn)},
        {"ActionDeleteColumn", "C\u2212", u"Delete column", {}, 32, command(EditCommand::DeleteColumn)},
    };

    QMap<int, QAction*> byButton;
    for (const ActionRow& row : rows) {
        auto* action = new QAction(QString::fromUtf8(row.text), this);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setToolTip(QString::fromUtf16(row.hint));
        action->setShortcut(row.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this, platform::guarded([this, &row] { runAction(row); }));
        if (row.button)
            byButton.insert(row.button, action);
    }
    const QStyle* style = this->style();
    const auto addButton = [&](int number, const QString& text, const QIcon& icon, const QString& hint) {
        auto* button = newToolButton(QStringLiteral("SpeedButton%1").arg(number), ToolBar1);
        if (QAction* action = byButton.value(number)) {
            button->setDefaultAction(action);
        } else {
            button->setText(text);
            button->setIcon(icon);
            button->setToolTip(hint);
        }
        button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        ToolBar1->addWidget(button);
        return button;
    };
    const QList<QList<int>> groups = {{1, 2, 3, 4},
                                      {5, 6},
                                      {7, 8},
                                      {9, 10},
                                      {11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
                                      {21, 22},
                                      {23, 24},
                                      {25, 26, 27},
                                      {28, 29, 30, 31, 32}};
    for (const QList<int>& group : groups) {
        if (group.first() != 1)
            ToolBar1->addSeparator();
        for (int number : group) {
            switch (number) {
            case 1:
                addButton(1, QStringLiteral("New"), {}, QStringLiteral("New"));
                break;
            case 2:
                addButton(2, QStringLiteral("Load"), style->standardIcon(QStyle::SP_DirOpenIcon),
                          QStringLiteral("Load a document"));
                break;
            case 3:
                addButton(3, QStringLiteral("Save"), {}, QStringLiteral("Save"));
                break;
            case 4:
                addButton(4, QStringLiteral("Save As"), style->standardIcon(QStyle::SP_DialogSaveButton),
                          QStringLiteral("Save under a new name"));
                break;
            case 27:
                addButton(27, QStringLiteral("Image"), style->standardIcon(QStyle::SP_FileDialogContentsView),
                          QStringLiteral("Image manager"));
                break;
            case 28:
                addButton(28, QStringLiteral("Table"), style->standardIcon(QStyle::SP_FileDialogDetailedView),
                          QStringLiteral("Insert table"));
                break;
            default:
                addButton(number, {}, {}, {});
            }
        }
    }
    // Buttons 11 to 20 show whether their format is on at the caret.
    for (int number = 11; number <= 20; ++number) {
        formatActions_.append(byButton.value(number));
        formatActions_.last()->setCheckable(true);
    }
    // The first four show their format in their own letter.
    const std::function<void(QFont&)> looks[] = {
        [](QFont& f) { f.setBold(true); }, [](QFont& f) { f.setItalic(true); },
        [](QFont& f) { f.setUnderline(true); }, [](QFont& f) { f.setStrikeOut(true); }};
    for (int i = 0; i < 4; ++i) {
        QFont font = formatActions_.at(i)->font();
        looks[i](font);
        formatActions_.at(i)->setFont(font);
    }
}

QWidget* TDocEditor::buildSidePanel() {
    TabControl1 = new QTabWidget(Splitter1);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setMinimumWidth(20);
    TabControl1->resize(204, TabControl1->height());

    TreeView1 = new QTreeWidget(TabControl1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    const auto branch = [this](const char* name, const QString& text) {
        auto* item = new QTreeWidgetItem(TreeView1, {text});
        item->setData(0, Qt::UserRole, QString::fromLatin1(name));
        return item;
    };
    TreeViewItemPatMain = branch("TreeViewItemPatMain", QStringLiteral("Patient Details"));
    TreeViewItemApptMain = branch("TreeViewItemApptMain", QStringLiteral("Appointments"));
    TreeViewItemPracMain = branch("TreeViewItemPracMain", QStringLiteral("Practice & Staff"));
    TabControl1->addTab(TreeView1, QStringLiteral("Merge Fields"));

    auto* sections = new QWidget(TabControl1);
    sections->setObjectName(QStringLiteral("SectionsTab"));
    auto* grid = new QGridLayout(sections);
    const QStringList texts = {QStringLiteral("1 Section"),   QStringLiteral("1/2 Section"),
                               QStringLiteral("1/3 Section"), QStringLiteral("3/7 Section"),
                               QStringLiteral("Text"),        QStringLiteral("Image")};
    for (int i = 0; i < texts.size(); ++i) {
        auto* button = newToolButton(QStringLiteral("SpeedButton%1").arg(35 + i), sections);
        button->setText(texts.at(i));
        button->setAutoRaise(false);
        button->setMinimumSize(86, 70);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        grid->addWidget(button, i / 2, i % 2);
    }
    grid->setRowStretch(3, 1);
    TabControl1->addTab(sections, QStringLiteral("Sections"));
    TabControl1->setCurrentWidget(sections);
    return TabControl1;
}

void TDocEditor::buildLoadOverlay() {
    RectangleLoadDocument =
        new Overlay(QStringLiteral("RectangleLoadDocument"), QStringLiteral("Load Document"), QSize(900, 560),
                    QStringLiteral("Button1"), this);
    auto* row = new QHBoxLayout;
    ListBoxLoadDoc = new QListWidget(RectangleLoadDocument->box());
    ListBoxLoadDoc->setObjectName(QStringLiteral("ListBoxLoadDoc"));
    ListBoxLoadDoc->setFixedWidth(217);
    ListBoxLoadDoc->setUniformItemSizes(true);
    ListBoxLoadDoc->setStyleSheet(QStringLiteral("QListWidget::item { height: 30px; }"));
    docPreviewHost_ = newHost(QStringLiteral("HtPanelDocPreviewHost"), RectangleLoadDocument->box());
    row->addWidget(ListBoxLoadDoc);
    row->addWidget(docPreviewHost_, 1);
    RectangleLoadDocument->content()->addLayout(row, 1);
    overlays_.append(RectangleLoadDocument);
}

void TDocEditor::buildPreviewOverlay() {
    RectanglePreview = new Overlay(QStringLiteral("RectanglePreview"), QStringLiteral("Document Preview"),
                                   QSize(860, 636), QStringLiteral("Button5"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const QStyle* style = this->style();
    const struct {
        const char* name;
        const char* text;
        QStyle::StandardPixmap icon;
    } widths[] = {{"Button6", "Desktop", QStyle::SP_ComputerIcon},
                  {"Button7", "Mobile", QStyle::SP_DriveFDIcon},
                  {"Button8", "Tablet", QStyle::SP_DriveCDIcon}};
    for (const auto& w : widths) {
        auto* button =
            newPushButton(QString::fromLatin1(w.name), QString::fromLatin1(w.text), RectanglePreview->box());
        button->setIcon(style->standardIcon(w.icon));
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    RectanglePreview->content()->addLayout(buttons);
    auto* centre = new QHBoxLayout;
    previewHost_ = newHost(QStringLiteral("HtPanelPreviewHost"), RectanglePreview->box());
    previewHost_->setFixedSize(798, kPreviewHeight);
    centre->addStretch(1);
    centre->addWidget(previewHost_);
    centre->addStretch(1);
    RectanglePreview->content()->addLayout(centre, 1);
    overlays_.append(RectanglePreview);
}

void TDocEditor::buildSaveOverlay() {
    RectangleSaveAs = new Overlay(QStringLiteral("RectangleSaveAs"), QStringLiteral("Save Document"),
                                  QSize(420, 130), QStringLiteral("Button2"), this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Filename:"), RectangleSaveAs->box()));
    Edit1 = new QLineEdit(RectangleSaveAs->box());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    row->addWidget(Edit1, 1);
    Button3 = newPushButton(QStringLiteral("Button3"), QStringLiteral("Save"), RectangleSaveAs->box());
    Button3->setEnabled(false);
    Button3->setDefault(true);
    row->addWidget(Button3);
    RectangleSaveAs->content()->addSpacing(8);
    RectangleSaveAs->content()->addLayout(row);
    RectangleSaveAs->content()->addStretch(1);
    overlays_.append(RectangleSaveAs);
}

void TDocEditor::buildSourceOverlay() {
    RectangleViewSource =
        new Overlay(QStringLiteral("RectangleViewSource"), QStringLiteral("Document Source"), QSize(860, 560),
                    QStringLiteral("Button4"), this);
    MemoDocSource = new QPlainTextEdit(RectangleViewSource->box());
    MemoDocSource->setObjectName(QStringLiteral("MemoDocSource"));
    MemoDocSource->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    RectangleViewSource->content()->addWidget(MemoDocSource, 1);
    overlays_.append(RectangleViewSource);
}

void TDocEditor::buildImageManagerOverlay() {
    RectangleImageManager =
        new Overlay(QStringLiteral("RectangleImageManager"), QStringLiteral("Image Manager"), QSize(620, 460),
                    QStringLiteral("Button9"), this);
    QWidget* box = RectangleImageManager->box();
    auto* row = new QHBoxLayout;
    imagePanelHost_ = newHost(QStringLiteral("HtPanel1Host"), box);
    imagePanelHost_->setFixedWidth(312);
    row->addWidget(imagePanelHost_);

    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel(QStringLiteral("File"), box));
    auto* file = new QHBoxLayout;
    FileNameEdit = new QLineEdit(box);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    file->addWidget(FileNameEdit, 1);
    auto* select = newPushButton(QStringLiteral("SelectFileBtn"), QStringLiteral(". . ."), box);
    select->setFixedWidth(40);
    file->addWidget(select);
    side->addLayout(file);

    auto* align = new QGroupBox(QStringLiteral("Align"), box);
    align->setObjectName(QStringLiteral("AlignGroup"));
    auto* choices = new QVBoxLayout(align);
    const auto choice = [align, choices](const char* name, const QString& text) {
        auto* button = new QRadioButton(text, align);
        button->setObjectName(QString::fromLatin1(name));
        choices->addWidget(button);
        return button;
    };
    AlignInline = choice("AlignInline", QStringLiteral("Inline"));
    AlignLeft = choice("AlignLeft", QStringLiteral("Left"));
    AlignRight = choice("AlignRight", QStringLiteral("Right"));
    AlignBackground = choice("AlignBackground", QStringLiteral("Set as background"));
    AlignInline->setChecked(true);
    side->addWidget(align);
    side->addStretch(1);

    // Hidden: they only carry values.
    UrlEdit = new QLineEdit(box);
    UrlEdit->setObjectName(QStringLiteral("UrlEdit"));
    UrlEdit->hide();
    ElementCombo = new QComboBox(box);
    ElementCombo->setObjectName(QStringLiteral("ElementCombo"));
    ElementCombo->hide();
    ElementCombo2 = new QComboBox(box);
    ElementCombo2->setObjectName(QStringLiteral("ElementCombo2"));
    ElementCombo2->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(newPushButton(QStringLiteral("Button10"), QStringLiteral("OK"), box));
    buttons->addWidget(newPushButton(QStringLiteral("Button11"), QStringLiteral("Cancel"), box));
    side->addLayout(buttons);
    row->addLayout(side, 1);
    RectangleImageManager->content()->addLayout(row, 1);
    overlays_.append(RectangleImageManager);
}

void TDocEditor::wireHandlers() {
    using platform::guarded;
    const auto button = [this](int number) {
        return findChild<QToolButton*>(QStringLiteral("SpeedButton%1").arg(number));
    };
    connect(button(1), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton1Click));
    connect(button(2), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton2Click));
    connect(button(3), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton3Click));
    connect(button(4), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton4Click));
    connect(button(28), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton28Click));
    connect(button(33), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton33Click));
    connect(button(34), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton34Click));
    for (int number = 35; number <= 39; ++number)
        connect(button(number), &QToolButton::clicked, this,
                guarded([this, number] { SectionButtonClick(number); }));
    connect(button(27), &QToolButton::clicked, this, guarded(this, &TDocEditor::ShowImageManager));
    connect(button(40), &QToolButton::clicked, this, guarded(this, &TDocEditor::ShowImageManager));
    connect(findChild<QPushButton*>(QStringLiteral("SelectFileBtn")), &QPushButton::clicked, this,
            guarded(this, &TDocEditor::SelectFileBtnClick));
    connect(findChild<QPushButton*>(QStringLiteral("Button10")), &QPushButton::clicked, this,
            guarded(this, &TDocEditor::InsertImage));
    connect(findChild<QPushButton*>(QStringLiteral("Button11")), &QPushButton::clicked, this,
            guarded([this] { RectangleImageManager->hide(); }));
    connect(RectangleImageManager->closeButton(), &QToolButton::clicked, this,
            guarded([this] { RectangleImageManager->hide(); }));

    connect(ListBoxLoadDoc, &QListWidget::itemClicked, this,
            guarded([this](QListWidgetItem* item) { ListBoxLoadDocClick(ListBoxLoadDoc->row(item)); }));
    connect(ListBoxLoadDoc, &QListWidget::itemDoubleClicked, this,
            guarded([this](QListWidgetItem* item) { ListBoxLoadDocDblClick(ListBoxLoadDoc->row(item)); }));
    connect(Edit1, &QLineEdit::textChanged, this, guarded(this, &TDocEditor::Edit1ChangeTracking));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TDocEditor::Button3Click));
    connect(RectangleLoadDocument->closeButton(), &QToolButton::clicked, this,
            guarded([this] { RectangleLoadDocument->hide(); }));
    connect(RectangleSaveAs->closeButton(), &QToolButton::clicked, this,
            guarded([this] { RectangleSaveAs->hide(); }));
    connect(RectangleViewSource->closeButton(), &QToolButton::clicked, this,
            guarded([this] { RectangleViewSource->hide(); }));
    connect(RectanglePreview->closeButton(), &QToolButton::clicked, this,
            guarded([this] { RectanglePreview->hide(); }));
    connect(findChild<QPushButton*>(QStringLiteral("Button6")), &QPushButton::clicked, this,
            guarded(this, &TDocEditor::Button6Click));
    connect(findChild<QPushButton*>(QStringLiteral("Button7")), &QPushButton::clicked, this,
            guarded(this, &TDocEditor::Button7Click));
    connect(findChild<QPushButton*>(QStringLiteral("Button8")), &QPushButton::clicked, this,
            guarded(this, &TDocEditor::Button8Click));

    // Return in a picker's box reports the pick twice (editing finished, then return pressed);
    // the pick is applied once, after the key press.
    const auto applyOnce = [this](QComboBox* picker, void (TDocEditor::*handler)(const QString&)) {
        connect(picker, &QComboBox::textActivated, this, [this, picker, handler] {
            if (picker->property("pickPending").toBool())
                return;
            picker->setProperty("pickPending", true);
            QMetaObject::invokeMethod(
                this,
                [this, picker, handler] {
                    picker->setProperty("pickPending", false);
                    platform::guard([&] { (this->*handler)(picker->currentText()); });
                },
                Qt::QueuedConnection);
        });
    };
    applyOnce(FontCombo, &TDocEditor::FontComboFontNameSelected);
    applyOnce(FontSizeCombo, &TDocEditor::FontSizeComboFontSizeSelected);
    // A colour picked again is applied again (a click), a new one on its change.
    connect(ColorCombo, &QComboBox::currentIndexChanged, this, guarded([this](int index) {
                lastColor_ = index;
                ColorComboChange();
            }));
    connect(ColorCombo, &QComboBox::activated, this, guarded([this](int index) {
                if (index == lastColor_)
                    ColorComboChange();
                lastColor_ = -1;
            }));
    connect(BGColorCombo, &QComboBox::currentIndexChanged, this, guarded([this](int index) {
                lastBackground_ = index;
                BGColorComboChange();
            }));
    connect(BGColorCombo, &QComboBox::activated, this, guarded([this](int index) {
                if (index == lastBackground_)
                    BGColorComboChange();
                lastBackground_ = -1;
            }));
    for (Overlay* overlay : overlays_)
        overlay->installEventFilter(this);
}

void TDocEditor::runAction(const ActionRow& row) {
    row.run(*this);
}

bool TDocEditor::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
        overlays_.contains(static_cast<Overlay*>(watched)))
        updateBlocking();
    return QDialog::eventFilter(watched, event);
}

void TDocEditor::updateBlocking() {
    bool anyShown = false;
    for (const Overlay* overlay : overlays_)
        anyShown = anyShown || !overlay->isHidden();
    page_->setEnabled(!anyShown);
}

void TDocEditor::showEvent(QShowEvent* event) {
    ensureBuilt();
    QDialog::showEvent(event);
    if (FontCombo->count() == 0) {
        const QSignalBlocker quiet(FontCombo);
        const QString shown = FontCombo->currentText();
        FontCombo->addItems(QFontDatabase::families());
        FontCombo->setCurrentIndex(-1);
        FontCombo->setEditText(shown);
    }
    // The page is made when the window is first shown, not when it is created hidden.
    platform::guard([this] { editorWidget()->setFocus(); });
}

QWidget* TDocEditor::editorWidget() {
    ensureBuilt();
    if (!HtmlEditor1) {
        HtmlEditor1 = createHtmlEditor(editorHost_);
        editorHost_->layout()->addWidget(HtmlEditor1);
        HtmlEditorControl& control = *htmlEditorOf(HtmlEditor1);
        control.setStyleSheet(editorStyleSheet());
        control.setDefaultParagraphTag(QStringLiteral("p"));
        control.enableSpellChecking();
        control.setHtml(initialEditorHtml());
        control.setCaretMovedHandler(
            [this](const CaretState& state) { platform::guard([&] { HtmlEditor1CaretMoved(state); }); });
    }
    return HtmlEditor1;
}

HtmlEditorControl& TDocEditor::editor() {
    return *htmlEditorOf(editorWidget());
}

HtmlViewerControl& TDocEditor::viewerIn(QWidget*& view, QWidget* host, const QString& name) {
    if (!view) {
        view = createHtmlViewer(host);
        view->setObjectName(name);
        host->layout()->addWidget(view);
    }
    return *htmlViewerOf(view);
}

HtmlViewerControl& TDocEditor::docPreview() {
    ensureBuilt();
    return viewerIn(HtPanelDocPreview, docPreviewHost_, QStringLiteral("HtPanelDocPreview"));
}

HtmlViewerControl& TDocEditor::imagePanel() {
    ensureBuilt();
    if (!HtPanel1) {
        HtmlViewerControl& panel = viewerIn(HtPanel1, imagePanelHost_, QStringLiteral("HtPanel1"));
        panel.setHtml(QStringLiteral("<p>&nbsp;</p>"));
        panel.setElementClickHandler([this](const QString& tag, const QString& src) {
            platform::guard([&] { HtPanel1ElementClick(tag, src); });
        });
    }
    return *htmlViewerOf(HtPanel1);
}

HtmlViewerControl& TDocEditor::preview() {
    ensureBuilt();
    return viewerIn(HtPanelPreview, previewHost_, QStringLiteral("HtPanelPreview"));
}

void TDocEditor::FormCreate() {
    // Overlays and toggles not made yet come hidden and toggling when they are.
    for (Overlay* overlay : overlays_)
        overlay->hide();
    imagesFolder = kNoImagesFolder;
    for (QAction* action : formatActions_)
        action->setCheckable(true);
    if (HtmlEditor1)
        HtmlEditor1->setFocus();

    TreeView1->setUpdatesEnabled(false);
    const auto endUpdate = qScopeGuard([this] { TreeView1->setUpdatesEnabled(true); });
    const platform::QueryResult rows = data_.PgConnection1.query(kMergeFieldsStatement);
    QTreeWidgetItem* branches[] = {TreeViewItemPatMain, TreeViewItemApptMain, TreeViewItemPracMain};
    for (int row = 0; row < rows.rowCount(); ++row) {
        const std::optional<int> branch =
            mergeFieldBranch(rows.value(row, QStringLiteral("field_cat")).text());
        if (!branch)
            continue;
        auto* item =
            new QTreeWidgetItem(branches[*branch], {rows.value(row, QStringLiteral("field_code")).text()});
        item->setData(0, Qt::UserRole, QStringLiteral("MergeField"));
    }
}

void TDocEditor::SpeedButton1Click() {
    ensureBuilt();
    HtmlEditorControl& control = editor();
    control.setHtml(kNewDocumentHtml);
    editorWidget()->setFocus();
    control.caretToStart();
    loadedDocID.clear();
    loadedDocName.clear();
    imagesFolder = kNoImagesFolder;
    setWindowTitle(kCaption);
}

void TDocEditor::SpeedButton2Click() {
    ensureBuilt();
    platform::Dataset& docs = *data_.PgQueryDocs;
    docs.close();
    docs.open();
    emailDocs.clear();
    ListBoxLoadDoc->clear();
    for (docs.first(); !docs.eof(); docs.next()) {
        if (docs.field(QStringLiteral("doc_type")).integer() != 2)
            continue;
        const QString name = docs.field(QStringLiteral("doc_name")).text();
        emailDocs.append({name, docs.field(QStringLiteral("doc_id")).text()});
        ListBoxLoadDoc->addItem(loadListItem(name, docs.field(QStringLiteral("doc_lang")).text()));
    }
    docs.close();
    docPreview().setHtml(previewPlaceholderHtml());
    RectangleLoadDocument->show();
}

void TDocEditor::ListBoxLoadDocClick(int index) {
    ensureBuilt();
    if (index < 0 || index >= emailDocs.size())
        return;
    const platform::QueryResult rows =
        data_.PgConnection1.query(documentStatement(emailDocs.at(index).second));
    if (rows.rowCount() == 0)
        return;
    // A preview shows the document only; the open document's folder stays its own.
    docPreview().setHtml(decodeStoredDocument(rows.value(0, QStringLiteral("doc_text")).text()).html);
}

void TDocEditor::ListBoxLoadDocDblClick(int index) {
    ensureBuilt();
    if (index < 0 || index >= emailDocs.size())
        return;
    const platform::QueryResult rows =
        data_.PgConnection1.query(documentStatement(emailDocs.at(index).second));
    if (rows.rowCount() == 0)
        throw platform::Error(QStringLiteral("The document \"%1\" is no longer in the database.")
                                  .arg(emailDocs.at(index).first));
    loadedDocID = emailDocs.at(index).second;
    loadedDocName = emailDocs.at(index).first;
    const StoredDocument stored = decodeStoredDocument(rows.value(0, QStringLiteral("doc_text")).text());
    if (stored.imagesFolder)
        imagesFolder = *stored.imagesFolder;
    editor().setHtml(stored.html);
    setWindowTitle(editorCaption(rows.value(0, QStringLiteral("doc_name")).text()));
    RectangleLoadDocument->hide();
    if (stored.damaged)
        platform::dialogs().showMessage(kDamagedText);
}

void TDocEditor::SpeedButton3Click() {
    ensureBuilt();
    if (loadedDocName.isEmpty())
        showSaveOverlay();
    else
        SaveDocument();
}

void TDocEditor::SpeedButton4Click() {
    ensureBuilt();
    showSaveOverlay();
}

void TDocEditor::showSaveOverlay() {
    RectangleSaveAs->show();
    Edit1->setFocus();
}

void TDocEditor::Edit1ChangeTracking() {
    ensureBuilt();
    Button3->setEnabled(!Edit1->text().isEmpty());
}

void TDocEditor::Button3Click() {
    ensureBuilt();
    loadedDocName = Edit1->text();
    loadedDocID.clear();
    SaveDocument();
}

void TDocEditor::SaveDocument() {
    ensureBuilt();
    // The text is taken before anything is written, so a failing statement leaves the editor as it was.
    const QString text = encodeStoredDocument(editor().completeHtml(), imagesFolder);
    platform::Database& db = data_.PgConnection1;
    if (loadedDocID.isEmpty()) {
        const platform::QueryResult inserted = db.query(insertDocumentStatement(text, loadedDocName));
        loadedDocID = inserted.value(0, QStringLiteral("doc_id")).text();
    } else {
        db.execute(updateDocumentStatement(text, loadedDocID));
    }
    setWindowTitle(editorCaption(loadedDocName));
    RectangleSaveAs->hide();
}

void TDocEditor::SpeedButton28Click() {
    ensureBuilt();
    const auto answers = platform::dialogs().inputValues(QStringLiteral("Add Table"),
                                                         {QStringLiteral("Columns"), QStringLiteral("Rows")},
                                                         {QStringLiteral("3"), QStringLiteral("3")});
    if (!answers)
        return;
    const auto whole = [](const QString& text) {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok);
        if (!ok)
            throw platform::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
        return value;
    };
    const int columns = whole(answers->value(0));
    const int rows = whole(answers->value(1));
    editor().beginTableInsertion(columns, rows, newTableAttributes());
}

void TDocEditor::SpeedButton33Click() {
    ensureBuilt();
    MemoDocSource->setPlainText(editor().completeHtml());
    RectangleViewSource->show();
}

void TDocEditor::SpeedButton34Click() {
    ensureBuilt();
    previewHost_->setFixedWidth(798);
    preview().setHtml(editor().completeHtml());
    RectanglePreview->show();
}

void TDocEditor::Button6Click() {
    ensureBuilt();
    previewHost_->setFixedWidth(798);
}

void TDocEditor::Button7Click() {
    ensureBuilt();
    previewHost_->setFixedWidth(300);
}

void TDocEditor::Button8Click() {
    ensureBuilt();
    previewHost_->setFixedWidth(600);
}

void TDocEditor::SectionButtonClick(int button) {
    ensureBuilt();
    static const SectionBlock blocks[] = {SectionBlock::One, SectionBlock::Half, SectionBlock::Third,
                                          SectionBlock::ThreeSevenths, SectionBlock::Text};
    editor().insertHtml(sectionHtml(blocks[button - 35]));
}

void TDocEditor::FontComboFontNameSelected(const QString& name) {
    ensureBuilt();
    editor().setFontName(name);
}

void TDocEditor::FontSizeComboFontSizeSelected(const QString& points) {
    ensureBuilt();
    bool ok = false;
    const double value = points.trimmed().toDouble(&ok);
    if (!ok)
        throw platform::ConversionError(
            QStringLiteral("'%1' is not a valid floating point value").arg(points));
    editor().setFontSizePx(pointsToPixels(value));
    editorWidget()->setFocus();
}

void TDocEditor::ColorComboChange() {
    ensureBuilt();
    if (ColorCombo->currentIndex() >= 0)
        editor().setTextColor(ColorCombo->currentData().value<QColor>());
}

void TDocEditor::BGColorComboChange() {
    ensureBuilt();
    if (BGColorCombo->currentIndex() >= 0)
        editor().setBackgroundColor(BGColorCombo->currentData().value<QColor>());
}

void TDocEditor::HtmlEditor1CaretMoved(const CaretState& state) {
    ensureBuilt();
    // Following the caret must not write back into the document: the pickers' handlers are
    // held off until the end of the scope, also when something fails.
    const QSignalBlocker font(FontCombo), size(FontSizeCombo), colour(ColorCombo), background(BGColorCombo);
    FontCombo->setEditText(state.style.fontName);
    if (state.style.color.isValid())
        showColour(ColorCombo, state.style.color);
    if (state.style.background.isValid())
        showColour(BGColorCombo, state.style.background);
    else
        BGColorCombo->setCurrentIndex(0);
    FontSizeCombo->setEditText(QString::number(pixelsToPoints(state.style.fontSizePx)));
    for (int i = 0; i < formatActions_.size(); ++i)
        formatActions_.at(i)->setChecked(state.formats[i]);
}

void TDocEditor::MergeFieldDblClick(QTreeWidgetItem* item) {
    ensureBuilt();
    if (!item || item->data(0, Qt::UserRole).toString() != u"MergeField")
        return;
    editor().insertText(mergeFieldCode(item->text(0)));
}

void TDocEditor::openFile() {
    const auto path =
        platform::dialogs().openFile(QStringLiteral("Open"), platform::userDocumentsFolder(), kHtmlFilter);
    if (!path)
        return;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::IoError(QStringLiteral("Cannot open %1: %2").arg(*path, file.errorString()));
    editor().setHtml(QString::fromUtf8(file.readAll()));
}

void TDocEditor::saveFile() {
    const auto path =
        platform::dialogs().saveFile(QStringLiteral("Save"), platform::userDocumentsFolder(), kHtmlFilter);
    if (!path)
        return;
    const QByteArray bytes = editor().completeHtml().toUtf8();
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw platform::IoError(QStringLiteral("Cannot write %1: %2").arg(*path, file.errorString()));
}

void TDocEditor::addCharacter() {
    const auto text =
        platform::dialogs().inputText(QStringLiteral("Add Char"), QStringLiteral("Character"), {});
    if (text && !text->isEmpty())
        editor().insertText(*text);
}

void TDocEditor::addLink() {
    const auto url = platform::dialogs().inputText(QStringLiteral("Add URL"), QStringLiteral("Address"),
                                                   QStringLiteral("http://"));
    if (url && !url->isEmpty())
        editor().insertLink(*url);
}

void TDocEditor::ShowImageManager() {
    ensureBuilt();
    HtmlViewerControl& panel = imagePanel();
    // A document without a folder has nothing on the server yet; the list shows what it showed.
    if (imagesFolder != kNoImagesFolder) {
        const QString folder = imageFolderAddress(data_.webBase(), imagesFolder);
        const platform::HttpReply reply = platform::makeHttpClient()->get(folder + kImageListFile);
        panel.setHtml(imageListHtml(imageListAddresses(reply.body, folder)));
    }
    FileNameEdit->clear();
    RectangleImageManager->show();
}

void TDocEditor::SelectFileBtnClick() {
    ensureBuilt();
    const auto path = platform::dialogs().openFile(QStringLiteral("Open"),
                                                   QFileInfo(FileNameEdit->text()).path(), kImageFileFilter);
    if (path)
        FileNameEdit->setText(*path);
}

void TDocEditor::HtPanel1ElementClick(const QString& tag, const QString& src) {
    ensureBuilt();
    if (tag != u"img")
        return;
    UrlEdit->setText(src);
    InsertImage();
}

void TDocEditor::InsertImage() {
    ensureBuilt();
    HtmlEditorControl& control = editor();
    const ElementRef element = control.elementAtCaret();
    if (!element.isValid())
        return;
    const ElementRef block = control.blockAncestor(element);
    ElementCombo->clear();
    ElementCombo->addItems(control.ancestorTags(element));
    ElementCombo2->clear();
    ElementCombo2->addItem(block.tag);

    QString address;
    if (!FileNameEdit->text().isEmpty()) {
        platform::HttpReply reply;
        try {
            reply = platform::makeHttpClient()->postMultipart(
                imageUploadAddress(data_.webBase()), imageUploadParts(FileNameEdit->text(), imagesFolder));
        } catch (const platform::HttpError& error) {
            platform::dialogs().showMessage(kUploadFailed + error.message());
        }
        if (const std::optional<UploadedImage> uploaded = readUploadReply(reply.body)) {
            imagesFolder = uploaded->folder;
            address = uploaded->filename;
        }
    } else {
        address = UrlEdit->text();
    }
    // Without an address (a failed upload) nothing goes in: no empty image, no empty
    // background; the manager stays open to try again.
    if (address.isEmpty())
        return;
    if (AlignBackground->isChecked()) {
        control.addCssDeclaration(block, backgroundDeclaration(address));
        control.refresh();
    } else {
        control.insertImage(address, AlignLeft->isChecked()    ? ImageFloat::Left
                                     : AlignRight->isChecked() ? ImageFloat::Right
                                                               : ImageFloat::None);
    }
    RectangleImageManager->hide();
}

} // namespace campaigns
