/*
 * Builds the practice overlay: a bar with the back button, a title and the export button above a
 * read-only table that selects one whole row at a time and is fed by a QStandardItemModel.
 * showLines replaces the kept PracticeLine list and the model rows together and in the same order,
 * so row i of the table is always lines_[i]. Opening a row by double-click, Return or Enter looks
 * that line up and emits its contract and staff id. Escape anywhere in the panel, or the back
 * button, emits backRequested; the export button only emits exportRequested, and csv() gives the
 * table as shown.
 */
#include "udatracker/app/practiceview.h"

#include "udatracker/report/export.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace udatracker {

PracticeView::PracticeView(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelPractice"));
    // The id selector matches only the widget whose object name is PanelPractice, so the white
    // background is not passed down to the bar, buttons or grid.
    setStyleSheet(QStringLiteral("#PanelPractice { background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 4, 0);
    back_ = new QPushButton(QStringLiteral("< Bac&k"), bar);
    back_->setObjectName(QStringLiteral("ButtonPracticeBack"));
    back_->setFixedWidth(80);
    title_ = new QLabel(bar);
    title_->setObjectName(QStringLiteral("LabelPractice"));
    export_ = new QPushButton(QStringLiteral("&Export as CSV..."), bar);
    export_->setObjectName(QStringLiteral("ButtonPracticeExport"));
    barLayout->addWidget(back_);
    barLayout->addWidget(title_, 1);
    barLayout->addWidget(export_);
    layout->addWidget(bar);

    model_ = new QStandardItemModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("GridPractice"));
    grid_->setModel(model_);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setTabKeyNavigation(false);
    grid_->verticalHeader()->hide();
    grid_->setAccessibleName(QStringLiteral("Practice"));
    grid_->setAccessibleDescription(
        QStringLiteral("Every contract of the running year, most at risk first, each with its performers; "
                       "Return or a double-click opens the contract's report"));
    layout->addWidget(grid_);

    // The bound check against lines_ means an invalid or out-of-range index emits nothing, for
    // example Return on an empty table, whose current index is invalid.
    const auto open = [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < lines_.size())
            Q_EMIT lineOpened(lines_.at(index.row()).contract, lines_.at(index.row()).staffId);
    };
    connect(grid_, &QTableView::doubleClicked, this, open);
    // WidgetShortcut on the grid makes Return and keypad Enter fire only while the grid itself has
    // focus, so they do not press the Back or Export button.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        connect(new QShortcut(key, grid_, nullptr, nullptr, Qt::WidgetShortcut), &QShortcut::activated, this,
                [this, open] { open(grid_->currentIndex()); });
    // WidgetWithChildrenShortcut on the panel lets Escape go back whichever child of the panel has
    // focus.
    connect(
        new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
        &QShortcut::activated, this, &PracticeView::backRequested);
    connect(back_, &QPushButton::clicked, this, &PracticeView::backRequested);
    connect(export_, &QPushButton::clicked, this, &PracticeView::exportRequested);
}

// lines_ is replaced before the rows are rebuilt, so the open handler reads the new lines as soon
// as the new rows exist.
void PracticeView::showLines(const QString& title, const QList<PracticeLine>& lines) {
    lines_ = lines;
    title_->setText(title);
    // clear() also drops the header labels, which is why they are set again right after.
    model_->clear();
    model_->setHorizontalHeaderLabels(practiceHeader());
    for (const PracticeLine& line : lines) {
        QList<QStandardItem*> row;
        for (const QString& cell : line.cells) {
            auto* item = new QStandardItem(cell);
            // A line with no staff id is a contract's own line, and all its cells are shown in
            // bold so that its performers' lines stand out beneath it.
            if (line.staffId.isEmpty()) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            row << item;
        }
        model_->appendRow(row);
    }
    grid_->resizeColumnsToContents();
    // Making the first row current lets Return open it straight away, without a click first.
    if (model_->rowCount() > 0)
        grid_->setCurrentIndex(model_->index(0, 0));
}

// Built from the model rather than lines_, so the CSV has the same header and cells as the screen.
QByteArray PracticeView::csv() const {
    return gridCsv(*model_);
}

} // namespace udatracker
