// The document editor's widget tree: tool bars, the side panel, the overlays, and the wiring
// of every control to its handler.
#include "campaigns/editor/doceditor.h"

#include "campaigns/editor/editoractions.h"
#include "campaigns/editor/editorwidgets.h"
#include "campaigns/editor/formatpickers.h"
#include "campaigns/main/overlay.h"
#include "platform/guard.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace campaigns {

namespace {

// This is the preview host's fixed height. The width buttons change only its width, to 798, 300 or
// 600.
constexpr int kPreviewHeight = 556;

// The first tool bar's buttons that run the program's own handlers rather than an action.
const struct OwnButton {
    // The first-bar button number that this entry dresses. It must also appear in toolBar1Groups
    // for its button to exist.
    int number;
    const char* text;
    QStyle::StandardPixmap icon; // SP_CustomBase: text only
    const char* hint;
} kOwnButtons[] = {
    {1, "New", QStyle::SP_CustomBase, "New"},
    {2, "Load", QStyle::SP_DirOpenIcon, "Load a document"},
    {3, "Save", QStyle::SP_CustomBase, "Save"},
    {4, "Save As", QStyle::SP_DialogSaveButton, "Save under a new name"},
    {27, "Image", QStyle::SP_FileDialogContentsView, "Image manager"},
    {28, "Table", QStyle::SP_FileDialogDetailedView, "Insert table"},
};

} // namespace

// Every SpeedButton of the window is made here, and wireHandlers later finds each one by object
// name. So the name given here is what connects a button to its handler. Auto-raise draws the
// button flat until the pointer is over it.
QToolButton* newToolButton(const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    return button;
}

QPushButton* newPushButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // In a QDialog, an auto-default button becomes the default when it has focus and takes Return.
    // Turning that off leaves Return to the button an overlay names as its default, such as
    // Button3.
    button->setAutoDefault(false);
    return button;
}

QWidget* newHost(const QString& name, QWidget* parent) {
    auto* host = new QWidget(parent);
    host->setObjectName(name);
    auto* layout = new QVBoxLayout(host);
    // Zero margins let the one control added to this layout fill the host exactly. A fixed host
    // size is then the control's size.
    layout->setContentsMargins(0, 0, 0, 0);
    return host;
}

void TDocEditor::buildToolBars(QVBoxLayout* layout) {
    ToolBar1 = new QToolBar(page_);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setFixedHeight(33);
    // Inserting at index 0, and at index 1 for the second bar, puts both bars above whatever the
    // layout already holds, in that order.
    layout->insertWidget(0, ToolBar1);
    ToolBar1->setIconSize(QSize(18, 18));
    // Thirty-two buttons share the window's width.
    ToolBar1->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 1px; }"));
    ToolBar1->layout()->setSpacing(0);
    QFont compact = ToolBar1->font();
    // The bar's font is one point smaller than the one it inherits; for example, 9 pt becomes 8
    // pt.
    compact.setPointSizeF(compact.pointSizeF() - 1);
    ToolBar1->setFont(compact);

    ToolBar2 = new QToolBar(page_);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setFixedHeight(28);
    // The font list is filled when the window is first shown: reading it costs the hidden
    // editor of start-up more than the rest of its window.
    pickers_ = new FormatPickers(ToolBar2);
    ToolBar2->addWidget(pickers_->FontCombo);
    ToolBar2->addWidget(pickers_->FontSizeCombo);
    ToolBar2->addSeparator();
    auto* textLabel = new QLabel(QStringLiteral(" Text: "), ToolBar2);
    textLabel->setBuddy(pickers_->ColorCombo);
    ToolBar2->addWidget(textLabel);
    ToolBar2->addWidget(pickers_->ColorCombo);
    auto* backgroundLabel = new QLabel(QStringLiteral(" Background: "), ToolBar2);
    backgroundLabel->setBuddy(pickers_->BGColorCombo);
    ToolBar2->addWidget(backgroundLabel);
    ToolBar2->addWidget(pickers_->BGColorCombo);
    ToolBar2->addSeparator();
    // These get SpeedButton names so that wireHandlers finds them with the same lookup it uses for
    // the first bar's buttons.
    auto* source = newToolButton(QStringLiteral("SpeedButton33"), ToolBar2);
    source->setText(QStringLiteral("View &Source"));
    auto* previewButton = newToolButton(QStringLiteral("SpeedButton34"), ToolBar2);
    previewButton->setText(QStringLiteral("&Preview Document"));
    ToolBar2->addWidget(source);
    ToolBar2->addWidget(previewButton);
    layout->insertWidget(1, ToolBar2);
}

void TDocEditor::buildActions() {
    // Maps a button number to its action. The tool bar buttons are made after all the actions and
    // take them from here as their default actions.
    QHash<int, QAction*> byButton;
    for (const EditorAction& row : editorActions()) {
        auto* action = new QAction(QString::fromUtf8(row.text), this);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setToolTip(QString::fromUtf16(row.hint));
        action->setShortcut(row.shortcut);
        // The short cuts belong to the page under the panels: while a panel is shown the focus
        // is in it, and Ctrl+S, Ctrl+O or Ctrl+B typed there never reach the document behind.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        page_->addAction(action);
        // row refers into the static list from editorActions, which lasts as long as the program.
        // The reference captured here therefore still names the same row when the action fires.
        connect(action, &QAction::triggered, this, platform::guarded([this, &row] { runAction(row); }));
        // Rows whose button number is 0 remain actions only on the page, reached by their
        // shortcut.
        if (row.button)
            byButton.insert(row.button, action);
    }
    for (const QList<int>& group : toolBar1Groups()) {
        // A separator goes before every group except the one starting with button 1, so the bar
        // does not begin with a separator.
        if (group.first() != 1)
            ToolBar1->addSeparator();
        for (int number : group)
            addToolBar1Button(number, byButton);
    }
    // Buttons 11 to 20 show whether their format is on at the caret.
    for (int number = 11; number <= 20; ++number) {
        // The loop fills indices 0 to 9 with buttons 11 to 20. Bold, Italic, Underline and
        // Strikeout land at indices 0 to 3, which the font loop below depends on.
        formatActions_.append(byButton.value(number));
        formatActions_.last()->setCheckable(true);
    }
    // The first four show their format in their own letter.
    const std::function<void(QFont&)> looks[] = {
        [](QFont& f) { f.setBold(true); }, [](QFont& f) { f.setItalic(true); },
        [](QFont& f) { f.setUnderline(true); }, [](QFont& f) { f.setStrikeOut(true); }};
    // looks[i] pairs with formatActions_[i], so the four lambdas must stay in the order of buttons
    // 11 to 14.
    for (int i = 0; i < 4; ++i) {
        QFont font = formatActions_.at(i)->font();
        looks[i](font);
        formatActions_.at(i)->setFont(font);
    }
}

QToolButton* TDocEditor::addToolBar1Button(int number, const QHash<int, QAction*>& actions) {
    auto* button = newToolButton(QStringLiteral("SpeedButton%1").arg(number), ToolBar1);
    // A screen reader reads the hint (without its "&") and the short cut.
    if (QAction* action = actions.value(number)) {
        button->setDefaultAction(action);
        // The accessible name is the hint with its ampersand removed, so "&Paste" becomes "Paste".
        // When the hint is empty, it is the object name without its first six characters, so
        // "ActionJustify" gives "Justify".
        button->setAccessibleName(action->toolTip().isEmpty() ? action->objectName().mid(6)
                                                              : QString(action->toolTip()).remove(u'&'));
        button->setAccessibleDescription(action->shortcut().toString(QKeySequence::NativeText));
    }
    // An own entry sets the text, tooltip and accessible name. The numbers listed there have no
    // action, so wireHandlers is what gives them a handler.
    for (const OwnButton& own : kOwnButtons) {
        if (own.number != number)
            continue;
        button->setText(QString::fromLatin1(own.text));
        if (own.icon != QStyle::SP_CustomBase)
            button->setIcon(style()->standardIcon(own.icon));
        button->setToolTip(QString::fromLatin1(own.hint));
        button->setAccessibleName(QString::fromLatin1(own.hint));
    }
    // Only own entries set an icon here. So Load, Save As, Image and Table show only their icon,
    // and every other button shows its text.
    button->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
    ToolBar1->addWidget(button);
    return button;
}

QWidget* TDocEditor::buildSidePanel() {
    TabControl1 = new QTabWidget(Splitter1);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    TabControl1->setMinimumWidth(20);
    // The starting width in the splitter is 204 pixels. The minimum of 20 lets the panel be
    // dragged almost shut.
    TabControl1->resize(204, TabControl1->height());

    TreeView1 = new QTreeWidget(TabControl1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setAccessibleName(QStringLiteral("Merge Fields"));
    TreeView1->setAccessibleDescription(
        QStringLiteral("Return or a double click puts the field in the document"));
    // Each top branch keeps its name in Qt::UserRole of column 0. Code reading the tree can then
    // tell the branches apart without relying on their shown text.
    const auto branch = [this](const char* name, const QString& text) {
        auto* item = new QTreeWidgetItem(TreeView1, {text});
        item->setData(0, Qt::UserRole, QString::fromLatin1(name));
        return item;
    };
    TreeViewItemPatMain = branch("TreeViewItemPatMain", QStringLiteral("Patient Details"));
    TreeViewItemApptMain = branch("TreeViewItemApptMain", QStringLiteral("Appointments"));
    TreeViewItemPracMain = branch("TreeViewItemPracMain", QStringLiteral("Practice & Staff"));
    TabControl1->addTab(TreeView1, QStringLiteral("&Merge Fields"));

    auto* sections = new QWidget(TabControl1);
    sections->setObjectName(QStringLiteral("SectionsTab"));
    auto* grid = new QGridLayout(sections);
    // These make SpeedButton35 to SpeedButton40, two to a row: i / 2 is the row and i % 2 the
    // column. So Image (i = 5) lands at row 2, column 1.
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
    // Row 3 holds no buttons and takes the spare height, which keeps the three rows of buttons at
    // the top.
    grid->setRowStretch(3, 1);
    TabControl1->addTab(sections, QStringLiteral("Sec&tions"));
    // Sections is added last but is the tab shown first.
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
    ListBoxLoadDoc->setAccessibleName(QStringLiteral("Documents"));
    ListBoxLoadDoc->setAccessibleDescription(
        QStringLiteral("The arrows preview a document; Return or a double click loads it"));
    docPreviewHost_ = newHost(QStringLiteral("HtPanelDocPreviewHost"), RectangleLoadDocument->box());
    row->addWidget(ListBoxLoadDoc);
    // A stretch of 1 gives the preview host all the width left over after the list's fixed 217
    // pixels.
    row->addWidget(docPreviewHost_, 1);
    RectangleLoadDocument->content()->addLayout(row, 1);
    // Only overlays listed in overlays_ count for updateBlocking and closeInnermostOverlay, and
    // only they get the event filter in wireHandlers. Every overlay must therefore be appended
    // here.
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
    } widths[] = {{"Button6", "&Desktop", QStyle::SP_ComputerIcon},
                  {"Button7", "&Mobile", QStyle::SP_DriveFDIcon},
                  {"Button8", "&Tablet", QStyle::SP_DriveCDIcon}};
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
    // The host starts at the Desktop width, the same 798 that Button6Click and SpeedButton34Click
    // set.
    previewHost_->setFixedSize(798, kPreviewHeight);
    // The stretches on both sides keep the host centred when its width drops to 300 or 600.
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
    auto* label = new QLabel(QStringLiteral("&Filename:"), RectangleSaveAs->box());
    row->addWidget(label);
    Edit1 = new QLineEdit(RectangleSaveAs->box());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    label->setBuddy(Edit1);
    row->addWidget(Edit1, 1);
    Button3 = newPushButton(QStringLiteral("Button3"), QStringLiteral("&Save"), RectangleSaveAs->box());
    // The button stays disabled until Edit1ChangeTracking sees a non-empty name.
    Button3->setEnabled(false);
    RectangleSaveAs->setDefaultButton(Button3);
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
    MemoDocSource->setAccessibleName(QStringLiteral("Document Source"));
    // The source is shown to be read or copied: Tab moves on rather than typing a tab.
    MemoDocSource->setTabChangesFocus(true);
    RectangleViewSource->content()->addWidget(MemoDocSource, 1);
    overlays_.append(RectangleViewSource);
}

void TDocEditor::wireHandlers() {
    using platform::guarded;
    const auto button = [this](int number) {
        // findChild returns the first descendant with that object name, so each SpeedButton name
        // must be used only once under the dialog.
        return findChild<QToolButton*>(QStringLiteral("SpeedButton%1").arg(number));
    };
    connect(button(1), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton1Click));
    connect(button(2), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton2Click));
    connect(button(3), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton3Click));
    connect(button(4), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton4Click));
    connect(button(28), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton28Click));
    connect(button(33), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton33Click));
    connect(button(34), &QToolButton::clicked, this, guarded(this, &TDocEditor::SpeedButton34Click));
    // Buttons 35 to 39 share one handler, which is told the number. Button 40, the Image button of
    // the same grid, goes to the image manager like button 27.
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

    // row(item) turns the clicked item into the index that emailDocs and both load handlers use.
    connect(ListBoxLoadDoc, &QListWidget::itemClicked, this,
            guarded([this](QListWidgetItem* item) { ListBoxLoadDocClick(ListBoxLoadDoc->row(item)); }));
    connect(ListBoxLoadDoc, &QListWidget::itemDoubleClicked, this,
            guarded([this](QListWidgetItem* item) { ListBoxLoadDocDblClick(ListBoxLoadDoc->row(item)); }));
    connect(Edit1, &QLineEdit::textChanged, this, guarded(this, &TDocEditor::Edit1ChangeTracking));
    connect(Button3, &QPushButton::clicked, this, guarded(this, &TDocEditor::Button3Click));
    connect(RectangleLoadDocument->closeButton(), &QToolButton::clicked, this,
            guarded([this] { RectangleLoadDocument->hide(); }));
    // Unlike the other overlays, which only hide, closing the Save overlay goes through
    // hideSaveOverlay. That also drops any step waiting in afterSave_.
    connect(RectangleSaveAs->closeButton(), &QToolButton::clicked, this,
            guarded(this, &TDocEditor::hideSaveOverlay));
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

    pickers_->onFontName = [this](const QString& name) { FontComboFontNameSelected(name); };
    pickers_->onFontSize = [this](const QString& points) { FontSizeComboFontSizeSelected(points); };
    pickers_->onColor = [this] { ColorComboChange(); };
    pickers_->onBackground = [this] { BGColorComboChange(); };
    // Each overlay's show and hide events reach eventFilter, which keeps the page disabled while
    // any overlay is up.
    for (Overlay* overlay : overlays_)
        overlay->installEventFilter(this);
    // Key presses of the load list and the merge-field tree are routed to listKeyPress.
    ListBoxLoadDoc->installEventFilter(this);
    TreeView1->installEventFilter(this);
}

bool TDocEditor::eventFilter(QObject* watched, QEvent* event) {
    // qobject_cast gives null for an object that is not an Overlay, and overlays_ never holds
    // null. So only listed overlays change the blocking.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
        overlays_.contains(qobject_cast<Overlay*>(watched)))
        updateBlocking();
    if (event->type() == QEvent::KeyPress && (watched == ListBoxLoadDoc || watched == TreeView1))
        return listKeyPress(watched, static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}

// The keyboard's way to what a click or double click does in the load list and the merge
// fields: the arrows preview the document they reach, Return loads it or puts the field in.
bool TDocEditor::listKeyPress(QObject* list, int key) {
    // Both Return and the keypad's Enter count.
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (list == TreeView1) {
        if (enter)
            platform::guard([this] { MergeFieldDblClick(TreeView1->currentItem()); });
        // The key is consumed only when the current item is a leaf field. On a branch, or with no
        // current item, it goes on to the tree's own handling.
        return enter && TreeView1->currentItem() && TreeView1->currentItem()->childCount() == 0;
    }
    // Return in the load list is always consumed, loading the current row if there is one, so it
    // never reaches the dialog.
    if (enter) {
        if (ListBoxLoadDoc->currentRow() >= 0)
            platform::guard([this] { ListBoxLoadDocDblClick(ListBoxLoadDoc->currentRow()); });
        return true;
    }
    // After the list has moved its current item.
    const int before = ListBoxLoadDoc->currentRow();
    // The check is queued so that it runs after the list has handled the key. Comparing with the
    // row from before means a key that does not move the row fetches no preview. Down from row 2
    // previews row 3, but Up at row 0 stays at 0 and does nothing.
    QMetaObject::invokeMethod(
        this,
        [this, before] {
            const int now = ListBoxLoadDoc->currentRow();
            if (now >= 0 && now != before)
                platform::guard([this, now] { ListBoxLoadDocClick(now); });
        },
        Qt::QueuedConnection);
    // Returning false lets the list handle the key, and that is what moves its current row.
    return false;
}

void TDocEditor::setReadingOrder() {
    QList<QWidget*> order;
    // Widgets that take no focus are left out of the order.
    for (QToolBar* bar : {ToolBar1, ToolBar2})
        for (QAction* action : bar->actions())
            if (QWidget* w = bar->widgetForAction(action); w && w->focusPolicy() != Qt::NoFocus)
                order.append(w);
    // After both bars come the editor and then the side panel, so Tab runs across the bars left to
    // right, then into the document, then the panel.
    order << HtmlEditor1 << TabControl1;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order.at(i), order.at(i + 1));
}

void TDocEditor::updateBlocking() {
    bool anyShown = false;
    for (const Overlay* overlay : overlays_)
        anyShown = anyShown || !overlay->isHidden();
    // A disabled page also stops its page-scoped actions, so Ctrl+S and the other shortcuts do
    // nothing while an overlay is up.
    page_->setEnabled(!anyShown);
}

// A dialog's Escape would close the whole editor and lose the document; here it closes only
// the innermost overlay (the one on top), as its close button does, and in the document it
// does nothing.
void TDocEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape) {
        QDialog::keyPressEvent(event);
        return;
    }
    // The event is accepted without calling QDialog's handler, so Escape never reaches reject.
    // With no overlay shown, nothing happens.
    event->accept();
    closeInnermostOverlay();
}

void TDocEditor::closeInnermostOverlay() {
    // Children are kept in stacking order, the one on top last.
    const QObjectList stack = children();
    // Walking from the back reaches the topmost overlay first, because raising a widget moves it
    // to the end of children().
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        auto* overlay = qobject_cast<Overlay*>(*it);
        if (overlay && overlays_.contains(overlay) && !overlay->isHidden()) {
            // Clicking the close button runs that overlay's own close handler, such as
            // hideSaveOverlay, instead of only hiding it.
            overlay->closeButton()->click();
            return;
        }
    }
}

} // namespace campaigns
