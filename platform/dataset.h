#pragma once

#include "platform/database.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace platform {

// Rows of a table or statement held on the client, as the programs' grids and loops read
// them: a server-side condition (added to the statement's WHERE clause and re-read when it
// changes), a local row filter, a local sort and a current row.
class Dataset : public QObject {
    Q_OBJECT

public:
    using RowFilter = std::function<bool(const Record&)>;

    explicit Dataset(Database& database, QObject* parent = nullptr);

    // The dataset reads "select * from" the table; replaces any statement. Closes the dataset.
    void setTableName(const QString& table);
    // The statement to read. Closes the dataset and drops the sort, which named fields of the
    // previous statement.
    void setSql(const QString& sql);
    QString sql() const { return sql_; }

    // Server-side condition, empty for none. Changing it on an open dataset re-reads the rows.
    void setCondition(const QString& condition);
    QString condition() const { return condition_; }
    // The statement as sent to the server: the condition joined into its WHERE clause.
    QString effectiveSql() const;

    // Local row filter applied to the rows read; an empty function shows every row.
    void setFilter(RowFilter filter);
    // Local sort: fields separated by ";", each optionally followed by ASC or DESC and by CIS
    // for texts compared as people read them (the user's language, case ignored, accents after
    // letters), e.g. "patient_name ASC CIS"; without CIS texts compare by their bytes. Empty: the
    // order the server returned. A field that does not exist raises DatabaseError.
    void setSortFields(const QString& sortFields);
    QString sortFields() const { return sortFields_; }

    void open();
    void close();
    bool isOpen() const { return open_; }
    // Reads the rows again with the same statement, condition, filter and sort.
    void refresh();

    // The rows visible after filter and sort; row numbers below are in this order.
    int rowCount() const { return int(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }
    int columnCount() const { return result_.columnCount(); }
    QString columnName(int column) const { return result_.columnName(column); }
    QStringList columnNames() const { return result_.columnNames(); }
    int columnIndex(const QString& field) const { return result_.columnIndex(field); }
    ColumnKind columnKind(int column) const { return result_.columnKind(column); }
    Value value(int row, int column) const;
    Value value(int row, const QString& field) const;

    // Current row: -1 when the dataset is closed or empty.
    int currentRow() const { return current_; }
    void setCurrentRow(int row);
    void first();
    void next();
    // True once next() has passed the last row, and for an empty or closed dataset.
    bool eof() const { return eof_; }
    // Field of the current row by name (without regard to case).
    Value field(const QString& name) const;

Q_SIGNALS:
    // Around every change of the visible rows (open, close, re-read, filter, sort).
    void aboutToReset();
    void reset();
    void currentRowChanged(int row);

private:
    void read();
    void arrange();
    void changeRows(const std::function<void()>& change);

    Database& database_;
    QString sql_;
    QString condition_;
    QString sortFields_;
    RowFilter filter_;
    bool open_ = false;
    QueryResult result_;
    std::vector<int> rows_; // visible row -> row of result_
    int current_ = -1;
    bool eof_ = true;
};

} // namespace platform
