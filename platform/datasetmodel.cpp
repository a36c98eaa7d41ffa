/*
 * Adapts a Dataset to Qt's table model and keeps a view's current row in step with the dataset's
 * current row. With chosen columns, each model column maps to a dataset column index found by
 * field name when the model is built and again after every dataset reset; without chosen columns,
 * model columns are dataset columns one to one. The dataset's aboutToReset and reset signals
 * bracket a model reset, so views re-read counts, headers and cells. bindView connects both
 * directions, and the dataset-to-view side skips a row the view already has as current.
 */
#include "platform/datasetmodel.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

namespace platform {

DatasetModel::DatasetModel(Dataset& dataset, QList<DatasetColumn> columns, QObject* parent)
    : QAbstractTableModel(parent), dataset_(&dataset), columns_(std::move(columns)) {
    // A closed dataset gives -1 for every chosen column, which data() shows as no value.
    const auto resolve = [this] {
        fieldColumns_.clear();
        for (const DatasetColumn& column : columns_)
            fieldColumns_.push_back(dataset_->isOpen() ? dataset_->columnIndex(column.field) : -1);
    };
    resolve();
    // The reset begins before the dataset's rows change and the mapping is resolved again only
    // after, because a new statement can move or drop the chosen fields.
    connect(&dataset, &Dataset::aboutToReset, this, [this] { beginResetModel(); });
    connect(&dataset, &Dataset::reset, this, [this, resolve] {
        resolve();
        endResetModel();
    });
}

int DatasetModel::datasetColumn(int column) const {
    // Without chosen columns a model column is already a dataset column.
    if (columns_.isEmpty())
        return column;
    // A column outside the chosen ones gives -1, which data() turns into an empty QVariant.
    return column >= 0 && size_t(column) < fieldColumns_.size() ? fieldColumns_[size_t(column)] : -1;
}

QString DatasetModel::fieldName(int column) const {
    if (!columns_.isEmpty())
        return column >= 0 && column < columns_.size() ? columns_.at(column).field : QString();
    return dataset_ && dataset_->isOpen() ? dataset_->columnName(column) : QString();
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    // dataset_ is a QPointer, so it becomes null once the dataset is destroyed and the model then
    // reports no rows.
    return parent.isValid() || !dataset_ || !dataset_->isOpen() ? 0 : dataset_->rowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !dataset_)
        return 0;
    if (!columns_.isEmpty())
        return int(columns_.size());
    return dataset_->isOpen() ? dataset_->columnCount() : 0;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    // rowCount() is 0 for a closed dataset, so this check also covers a closed dataset.
    if (!index.isValid() || !dataset_ || index.row() >= rowCount())
        return {};
    const int column = datasetColumn(index.column());
    if (column < 0)
        return {};
    if (role == Qt::TextAlignmentRole) {
        const ColumnKind kind = dataset_->columnKind(column);
        // Integer and Number columns are right-aligned and every other kind left-aligned, all
        // vertically centred.
        const bool number = kind == ColumnKind::Integer || kind == ColumnKind::Number;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (role != Qt::DisplayRole)
        return {};
    const Value value = dataset_->value(index.row(), column);
    // A column's display function, when set, replaces the value's plain text.
    if (!columns_.isEmpty() && columns_.at(index.column()).display)
        return columns_.at(index.column()).display(value);
    return value.text();
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // columns_.value() yields an empty DatasetColumn for an unknown section, so its header is
    // empty.
    return columns_.isEmpty() ? fieldName(section) : columns_.value(section).header;
}

void bindView(QAbstractItemView* view, DatasetModel* model) {
    view->setModel(model);
    Dataset* dataset = &model->dataset();
    QItemSelectionModel* selection = view->selectionModel();
    QObject::connect(selection, &QItemSelectionModel::currentRowChanged, dataset,
                     [dataset](const QModelIndex& current) {
                         if (current.isValid())
                             dataset->setCurrentRow(current.row());
                     });
    QObject::connect(dataset, &Dataset::currentRowChanged, view, [view, model](int row) {
        // A negative row (closed or empty dataset) leaves the view as it is, and an unchanged row
        // is skipped so the selection is not reset again.
        if (row < 0 || view->currentIndex().row() == row)
            return;
        // Keeps the view's current column, or column 0 when it has no current index (column -1).
        const int column = std::max(view->currentIndex().column(), 0);
        view->selectionModel()->setCurrentIndex(
            model->index(row, column), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
}

} // namespace platform
