#include "platform/dataset.h"

#include <QCollator>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

using namespace Qt::StringLiterals;

namespace platform {

namespace {

// Positions in a statement at parenthesis depth 0, outside literals and comments: where its
// top-level WHERE starts and where the clauses that follow WHERE begin.
struct TopLevelClauses {
    qsizetype where = -1;    // start of the keyword WHERE
    qsizetype whereEnd = -1; // first character after "where"
    qsizetype tail = -1;     // start of GROUP BY, ORDER BY, LIMIT, ... (or -1)
};

bool endsWhereClause(const QString& word) {
    static const QStringList words = {u"group"_s, u"having"_s,    u"window"_s, u"order"_s,
                                      u"limit"_s, u"offset"_s,    u"fetch"_s,  u"for"_s,
                                      u"union"_s, u"intersect"_s, u"except"_s, u"returning"_s};
    return words.contains(word, Qt::CaseInsensitive);
}

TopLevelClauses scanClauses(const QString& sql) {
    TopLevelClauses found;
    int depth = 0;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside stays inside the literal or identifier.
            for (++i; i < n; ++i) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c)
                        ++i;
                    else
                        break;
                }
            }
            ++i;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            i = sql.indexOf(u'\n', i);
            if (i < 0)
                break;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            i = sql.indexOf(u"*/"_s, i + 2);
            if (i < 0)
                break;
            i += 2;
        } else if (c == u'(') {
            ++depth, ++i;
        } else if (c == u')') {
            --depth, ++i;
        } else if (c.isLetter() || c == u'_') {
            qsizetype end = i;
            while (end < n && (sql.at(end).isLetterOrNumber() || sql.at(end) == u'_' || sql.at(end) == u'$'))
                ++end;
            if (depth == 0) {
                const QString word = sql.mid(i, end - i);
                if (found.where < 0 && found.tail < 0 && word.compare(u"where"_s, Qt::CaseInsensitive) == 0) {
                    found.where = i;
                    found.whereEnd = end;
                } else if (found.tail < 0 && endsWhereClause(word)) {
                    found.tail = i;
                }
            }
            i = end;
        } else {
            ++i;
        }
    }
    return found;
}

struct SortKey {
    int column = 0;
    bool descending = false;
    bool caseInsensitive = false;
};

std::vector<SortKey> parseSortFields(const QString& text, const QueryResult& result) {
    std::vector<SortKey> keys;
    static const QRegularExpression blanks(u"\\s+"_s);
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList words = part.trimmed().split(blanks, Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        SortKey key;
        key.column = result.requireColumn(words.first());
        for (qsizetype w = 1; w < words.size(); ++w) {
            const QString option = words.at(w).toUpper();
            if (option == u"DESC"_s)
                key.descending = true;
            else if (option == u"CIS"_s)
                key.caseInsensitive = true;
            else if (option != u"ASC"_s)
                throw DatabaseError(QStringLiteral("Invalid sort option '%1'").arg(words.at(w)));
        }
        keys.push_back(key);
    }
    return keys;
}

// The comparison of a case-insensitive sort: as people read names in the user's language,
// accents counting after the letters and case not at all (Émile among the Es, Ó Súilleabháin
// among the Os). Without a language (the C locale, whose order is that of the bytes) English
// is used, whose order is the language-neutral one.
QCollator namesCollator() {
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The place of each row's text in the order of namesCollator(), equal texts (to the collator)
// sharing a place. Each distinct text is given to the collator once: names repeat a lot, and
// making a collation key is the costly part.
std::vector<int> collatedPlaces(const QueryResult& result, int column) {
    const int n = result.rowCount();
    std::vector<int> distinctOfRow(size_t(n), -1);
    std::unordered_map<std::string_view, int> distinct;
    std::vector<std::string_view> texts;
    for (int row = 0; row < n; ++row) {
        const Value v = result.value(row, column);
        if (v.isNull())
            continue;
        const std::string_view text(v.bytes().data(), size_t(v.bytes().size()));
        const auto [it, added] = distinct.try_emplace(text, int(texts.size()));
        if (added)
            texts.push_back(text);
        distinctOfRow[size_t(row)] = it->second;
    }
    const QCollator collator = namesCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const std::string_view text : texts)
        keys.push_back(collator.sortKey(QString::fromUtf8(text.data(), qsizetype(text.size()))));
    std::vector<int> order(texts.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [&keys](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<int> placeOfDistinct(texts.size());
    for (size_t i = 0; i < order.size(); ++i) {
        const bool sameAsBefore = i > 0 && keys[size_t(order[i])].compare(keys[size_t(order[i - 1])]) == 0;
        placeOfDistinct[size_t(order[i])] = sameAsBefore ? placeOfDistinct[size_t(order[i - 1])] : int(i);
    }
    std::vector<int> places(size_t(n), 0);
    for (int row = 0; row < n; ++row) {
        if (distinctOfRow[size_t(row)] >= 0)
            places[size_t(row)] = placeOfDistinct[size_t(distinctOfRow[size_t(row)])];
    }
    return places;
}

// Sort keys of one column for every row of the result, computed once before sorting.
struct ColumnKeys {
    SortKey sort;
    bool numeric = false;
    std::vector<char> null;
    std::vector<double> numbers;
    std::vector<std::string> texts; // case-sensitive: the bytes as stored
    std::vector<int> places;        // case-insensitive: the place in the collator's order

    ColumnKeys(const QueryResult& result, SortKey key) : sort(key) {
        const ColumnKind kind = result.columnKind(key.column);
        numeric = kind == ColumnKind::Integer || kind == ColumnKind::Number;
        const int n = result.rowCount();
        null.resize(size_t(n));
        const bool collated = !numeric && key.caseInsensitive;
        if (collated)
            places = collatedPlaces(result, key.column);
        else
            (numeric ? numbers.resize(size_t(n)) : texts.resize(size_t(n)));
        for (int row = 0; row < n; ++row) {
            const Value v = result.value(row, key.column);
            null[size_t(row)] = v.isNull();
            if (v.isNull() || collated)
                continue;
            if (numeric)
                numbers[size_t(row)] = v.number();
            else
                texts[size_t(row)].assign(v.bytes().data(), size_t(v.bytes().size()));
        }
    }

    // A numeric NaN sorts after every number, as the server orders it; compared plainly it
    // would be "equal" to everything and break the sort's ordering.
    static int numberOrder(double x, double y) {
        if (std::isnan(x) || std::isnan(y))
            return int(std::isnan(x)) - int(std::isnan(y));
        return x < y ? -1 : y < x ? 1 : 0;
    }

    // Negative, zero or positive as row a sorts before, with or after row b; nulls first.
    int compare(int a, int b) const {
        const bool na = null[size_t(a)], nb = null[size_t(b)];
        int order;
        if (na || nb)
            order = int(nb) - int(na);
        else if (numeric)
            order = numberOrder(numbers[size_t(a)], numbers[size_t(b)]);
        else if (!places.empty())
            order = places[size_t(a)] - places[size_t(b)];
        else
            order = texts[size_t(a)].compare(texts[size_t(b)]);
        return sort.descending ? -order : order;
    }
};

QString closedMessage() {
    return QStringLiteral("Cannot perform this operation on a closed dataset");
}

} // namespace

Dataset::Dataset(Database& database, QObject* parent) : QObject(parent), database_(database) {}

void Dataset::setTableName(const QString& table) {
    setSql(QStringLiteral("select * from ") + table);
}

void Dataset::setSql(const QString& sql) {
    close();
    sql_ = sql;
    sortFields_.clear();
}

void Dataset::setCondition(const QString& condition) {
    condition_ = condition;
    if (open_)
        changeRows([this] { read(); });
}

QString Dataset::effectiveSql() const {
    if (condition_.trimmed().isEmpty())
        return sql_;
    QString sql = sql_.trimmed();
    while (sql.endsWith(u';'))
        sql = sql.chopped(1).trimmed();
    const TopLevelClauses clauses = scanClauses(sql);
    const qsizetype tail = clauses.tail < 0 ? sql.size() : clauses.tail;
    const QString rest = clauses.tail < 0 ? QString() : u"\n"_s + sql.mid(tail);
    if (clauses.where < 0)
        return sql.left(tail).trimmed() + u"\nwhere "_s + condition_ + rest;
    // The statement's own condition is bracketed so that an OR in it cannot swallow ours; after
    // a "--" comment the bracket is closed on a line of its own, or the comment would hide ours.
    const QString own = sql.mid(clauses.whereEnd, tail - clauses.whereEnd).trimmed();
    const QString close = own.contains(u"--"_s) ? u"\n) and ("_s : u") and ("_s;
    return sql.left(clauses.where) + u"where ("_s + own + close + condition_ + u")"_s + rest;
}

void Dataset::setFilter(RowFilter filter) {
    filter_ = std::move(filter);
    if (open_)
        changeRows([this] { arrange(); });
}

void Dataset::setSortFields(const QString& sortFields) {
    if (open_)
        parseSortFields(sortFields, result_); // an unknown field fails before anything changes
    sortFields_ = sortFields;
    if (open_)
        changeRows([this] { arrange(); });
}

void Dataset::open() {
    if (open_)
        return;
    changeRows([this] {
        read();
        open_ = true;
    });
}

void Dataset::close() {
    if (!open_)
        return;
    changeRows([this] {
        open_ = false;
        result_ = QueryResult();
        rows_.clear();
        current_ = -1;
        eof_ = true;
    });
}

void Dataset::refresh() {
    if (!open_) {
        open();
        return;
    }
    // The kept row is set inside the change, so that a bound grid hears of one current row
    // only and not of the first row on the way.
    const int keep = current_;
    changeRows([this, keep] {
        read();
        if (keep > 0 && !rows_.empty())
            current_ = std::min(keep, rowCount() - 1);
    });
}

void Dataset::read() {
    // On failure the dataset keeps no rows, as after a failed open.
    result_ = QueryResult();
    rows_.clear();
    current_ = -1;
    eof_ = true;
    result_ = database_.query(effectiveSql());
    arrange();
}

void Dataset::arrange() {
    // A filter or sort that fails leaves no visible rows and no current row, never a current
    // row pointing past the rows that remain.
    rows_.clear();
    current_ = -1;
    eof_ = true;
    const int n = result_.rowCount();
    std::vector<int> rows;
    rows.reserve(size_t(n));
    for (int row = 0; row < n; ++row) {
        if (!filter_ || filter_(result_.record(row)))
            rows.push_back(row);
    }
    std::vector<ColumnKeys> keys;
    for (const SortKey& key : parseSortFields(sortFields_, result_))
        keys.emplace_back(result_, key);
    rows_ = std::move(rows);
    if (!keys.empty()) {
        std::stable_sort(rows_.begin(), rows_.end(), [&keys](int a, int b) {
            for (const ColumnKeys& k : keys) {
                if (const int order = k.compare(a, b))
                    return order < 0;
            }
            return false;
        });
    }
    current_ = rows_.empty() ? -1 : 0;
    eof_ = rows_.empty();
}

void Dataset::changeRows(const std::function<void()>& change) {
    Q_EMIT aboutToReset();
    try {
        change();
    } catch (...) {
        Q_EMIT reset();
        Q_EMIT currentRowChanged(current_);
        throw;
    }
    Q_EMIT reset();
    Q_EMIT currentRowChanged(current_);
}

Value Dataset::value(int row, int column) const {
    if (!open_)
        throw DatabaseError(closedMessage());
    if (row < 0 || row >= rowCount())
        throw DatabaseError(QStringLiteral("No row %1").arg(row));
    return result_.value(rows_[size_t(row)], column);
}

Value Dataset::value(int row, const QString& field) const {
    return value(row, result_.requireColumn(field));
}

void Dataset::setCurrentRow(int row) {
    if (row < 0 || row >= rowCount() || (row == current_ && !eof_))
        return;
    current_ = row;
    eof_ = false;
    Q_EMIT currentRowChanged(current_);
}

void Dataset::first() {
    if (rows_.empty())
        return;
    const bool moved = current_ != 0;
    current_ = 0;
    eof_ = false;
    if (moved)
        Q_EMIT currentRowChanged(current_);
}

void Dataset::next() {
    if (current_ + 1 < rowCount()) {
        ++current_;
        Q_EMIT currentRowChanged(current_);
    } else {
        eof_ = true;
    }
}

Value Dataset::field(const QString& name) const {
    if (!open_)
        throw DatabaseError(closedMessage());
    const int column = result_.requireColumn(name);
    if (current_ < 0)
        return Value();
    return result_.value(rows_[size_t(current_)], column);
}

} // namespace platform
