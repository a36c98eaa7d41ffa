#pragma once

#include "platform/datasetmodel.h"

#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace platform {
class Value;
}

namespace campaigns {

// Controls and values of the main window, made and shown alike.

// Dates as the regional settings write them; other values as the server sent them.
QString shortDate(const platform::Value& value);
QString shortDateTime(const platform::Value& value);

// A name shown as a button's caption as it is: an "&" would otherwise mark the next letter as
// the button's key and vanish.
QString buttonCaption(QString name);

struct GridColumn {
    platform::DatasetColumn column;
    int width;
};

void setUpGrid(QTableView* grid, platform::DatasetModel* model, const QList<GridColumn>& columns);
QList<platform::DatasetColumn> datasetColumns(const QList<GridColumn>& columns);

QPushButton* newButton(const QString& name, const QString& text, QWidget* parent);
QLabel* newLabel(const QString& name, const QString& text, QWidget* parent);

} // namespace campaigns
