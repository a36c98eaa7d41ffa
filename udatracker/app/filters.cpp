/*
 * Turns the report filters into list items and strings: it maps month names to two-digit numbers
 * in April-to-March order, builds financial year items such as "2024-2025" from a date and splits
 * them back into calendar years, and parses the contract list the database returns. The only
 * shared state is the month table, which is built once inside monthNumbers and returned by
 * reference.
 */
#include "udatracker/app/filters.h"

#include <algorithm>

namespace udatracker {

const QList<std::pair<QString, QString>>& monthNumbers() {
    // A function-local static is built on the first call, and every caller then gets a reference
    // to the same list.
    static const QList<std::pair<QString, QString>> months = {
        {QStringLiteral("January"), QStringLiteral("01")},
        {QStringLiteral("February"), QStringLiteral("02")},
        {QStringLiteral("March"), QStringLiteral("03")},
        {QStringLiteral("April"), QStringLiteral("04")},
        {QStringLiteral("May"), QStringLiteral("05")},
        {QStringLiteral("June"), QStringLiteral("06")},
        {QStringLiteral("July"), QStringLiteral("07")},
        {QStringLiteral("August"), QStringLiteral("08")},
        {QStringLiteral("September"), QStringLiteral("09")},
        {QStringLiteral("October"), QStringLiteral("10")},
        {QStringLiteral("November"), QStringLiteral("11")},
        {QStringLiteral("December"), QStringLiteral("12")}};
    return months;
}

QString monthNumber(const QString& monthName) {
    for (const auto& [name, number] : monthNumbers())
        if (name == monthName)
            return number;
    // Any other text, "All Months" included, gives an empty string.
    return {};
}

QStringList monthItems() {
    QStringList items{kAllMonths};
    // Indices 3 to 14 taken modulo 12 give 3..11 and then 0..2, so the 12 months after "All
    // Months" run April to March, 13 items in all.
    for (int i = 3; i < 15; ++i)
        items << monthNumbers().at(i % 12).first;
    return items;
}

QStringList initialYearItems() {
    return {QStringLiteral("2017-2018"), QStringLiteral("2016-2017"), QStringLiteral("2015-2016"),
            QStringLiteral("2014-2015")};
}

namespace {

bool isBlank(QChar c) {
    // Every code unit up to U+0020 counts as blank: space, tab, CR, LF and the other control
    // characters.
    return c.unicode() <= u' ';
}

} // namespace

QStringList splitContractNumbers(const QString& cno) {
    QString text = cno;
    // CR LF becomes a comma first, so "A1\r\nb2\r\na1" parses as the entries A1, b2 and a1.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(","));
    QStringList entries;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto skipBlanks = [&] {
        while (i < n && isBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString entry;
        if (text.at(i) == u'"') {
            // A quoted entry keeps commas and blanks; a doubled quote stands for one.
            ++i;
            // A quote that is never closed takes the rest of the text into the entry.
            while (i < n) {
                if (text.at(i) == u'"') {
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        entry += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                entry += text.at(i++);
            }
        } else {
            const qsizetype start = i;
            // An unquoted entry ends at the first blank or comma, so "AB 12" gives the two entries
            // AB and 12.
            while (i < n && !isBlank(text.at(i)) && text.at(i) != u',')
                ++i;
            entry = text.mid(start, i - start);
        }
        entries << entry;
        skipBlanks();
        if (i < n && text.at(i) == u',') {
            ++i;
            skipBlanks();
        }
    }

    QStringList sorted;
    for (const QString& entry : entries) {
        // An empty entry (a stray comma) is no contract: offered, it would draw an empty report.
        if (entry.isEmpty())
            continue;
        // A binary search keeps the list sorted without regard to case. An entry equal to one
        // already placed is dropped, so the first spelling wins: A1, b2, a1 gives A1, b2.
        const auto at =
            std::lower_bound(sorted.begin(), sorted.end(), entry, [](const QString& a, const QString& b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            });
        if (at == sorted.end() || at->compare(entry, Qt::CaseInsensitive) != 0)
            sorted.insert(at, entry);
    }
    return sorted;
}

FinancialYears financialYears(const QDate& today) {
    FinancialYears years;
    const int y = today.year();
    // Starts run from this year down to eight years back: in 2026 the items are 2026-2027 down to
    // 2018-2019.
    for (int start = y; start > y - 9; --start)
        years.items << QString::number(start) + u'-' + QString::number(start + 1);
    // From January to March the running year began in the previous calendar year, so it is the
    // second item: on 15 February 2026 that is 2025-2026.
    years.selected = today.month() <= 3 ? 1 : 0;
    return years;
}

QString firstYear(const QString& yearItem) {
    return yearItem.left(4);
}

QString secondYear(const QString& yearItem) {
    // Characters 6 to 9: "2024-2025" gives "2025".
    return yearItem.mid(5, 4);
}

QString calendarYear(const QString& yearItem, const QString& mm) {
    // A month before April, such as "03", falls in the second year; "04" to "12" fall in the
    // first. Text that toInt cannot read gives 0, and so also the second year.
    return mm.toInt() < 4 ? secondYear(yearItem) : firstYear(yearItem);
}

QString PadLeft(const QString& text, int width, QChar fill) {
    // The text is prefixed with WIDTH fill characters and the rightmost WIDTH are kept: "7", 3,
    // '0' gives "007", while "12345" with width 3 gives "345".
    return QString(QString(width, fill) + text).right(width);
}

QString runningYearItem(const QDate& today) {
    const FinancialYears years = financialYears(today);
    return years.items.at(years.selected);
}

} // namespace udatracker
