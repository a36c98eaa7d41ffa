#pragma once

#include "platform/dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <functional>

class QAbstractItemView;

namespace platform {

// A grid column bound to a dataset field.
struct DatasetColumn {
    QString field;
    QString header;
    // How the value is shown; empty: its text.
    std::function<QString(const Value&)> display = {};
};

// Read-only table model over a dataset: the chosen columns, or every field with the field
// names as headers. Follows the dataset's re-reads, filters and sorts.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // No columns: every field of the dataset, headed by its name.
    explicit DatasetModel(Dataset& dataset, QList<DatasetColumn> columns = {}, QObject* parent = nullptr);

    Dataset& dataset() const { return *dataset_; }
    // The dataset field shown in a column.
    QString fieldName(int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    int datasetColumn(int column) const;

    QPointer<Dataset> dataset_;
    QList<DatasetColumn> columns_;
    std::vector<int> fieldColumns_; // model column -> dataset column, for chosen columns
};

// Shows the model in the view and keeps the view's selected row and the dataset's current
// row in step both ways, as a live binding between a grid and a dataset does.
void bindView(QAbstractItemView* view, DatasetModel* model);

} // namespace platform
