/*
 * Shared helpers for the main window's controls: date values turned into the locale's short form,
 * with the server's text as the fallback; button captions with their ampersands doubled; and
 * makers for grids, buttons and labels that give each widget its object name and fixed look.
 * setUpGrid binds a view to its dataset model and then sets column widths by position, so its
 * GridColumn list has to be in the model's column order.
 */
#include "campaigns/main/mainwidgets.h"

#include "platform/database.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>

namespace campaigns {

QString shortDate(const platform::Value& value) {
    const QDate date = value.date();
    return date.isValid() ? QLocale().toString(date, QLocale::ShortFormat) : value.text();
}

// Text of at most ten characters, the length of a plain year-month-day date, is shown as a date
// alone; anything longer is read as a date and time.
QString shortDateTime(const platform::Value& value) {
    if (value.text().size() <= 10)
        return shortDate(value);
    const QDateTime stamp = value.dateTime();
    return stamp.isValid() ? QLocale().toString(stamp, QLocale::ShortFormat) : value.text();
}

// Each "&" is doubled so that Qt shows one literal ampersand; for example, "A & B" becomes "A &&
// B".
QString buttonCaption(QString name) {
    return name.replace(u'&', QStringLiteral("&&"));
}

void setUpGrid(QTableView* grid, platform::DatasetModel* model, const QList<GridColumn>& columns) {
    platform::bindView(grid, model);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    // Rows are given a fixed height of 22 pixels and the row numbers are hidden, so the grid reads
    // as a plain list of records.
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->setAlternatingRowColors(true);
    grid->horizontalHeader()->setHighlightSections(false);
    // Arrows move between rows; Tab goes on to the next control.
    grid->setTabKeyNavigation(false);
    for (int i = 0; i < columns.size(); ++i)
        grid->setColumnWidth(i, columns.at(i).width);
}

QList<platform::DatasetColumn> datasetColumns(const QList<GridColumn>& columns) {
    QList<platform::DatasetColumn> result;
    for (const GridColumn& c : columns)
        result.append(c.column);
    return result;
}

QPushButton* newButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Auto-default is off, so a button never becomes the default just by having the focus; the
    // overlays choose their default button themselves.
    button->setAutoDefault(false);
    return button;
}

QLabel* newLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

} // namespace campaigns
