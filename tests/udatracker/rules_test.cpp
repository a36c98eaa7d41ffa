// The UDA Tracker's rules without a window or database: lists, dates, statements, targets,
// settings and the CSV export.
#include "udatracker/app/filters.h"
#include "udatracker/app/settings.h"
#include "udatracker/report/export.h"
#include "udatracker/report/figures.h"
#include "udatracker/report/pace.h"
#include "udatracker/report/statements.h"

#include "platform/database.h"
#include "platform/error.h"
#include "platform/inifile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTemporaryDir>

using namespace udatracker;

namespace {

// Marks where a value went in, so a test sees that every value passes through the quoting.
QString marked(const QString& text) {
    return QStringLiteral("<") + text + QStringLiteral(">");
}

} // namespace

// A financial year runs from 1 April to 31 March. The list starts at the year that begins in
// today's calendar year, even before April. The selection moves on only on 1 April: 31 March 2025
// still selects 2024-2025, and 1 April 2025 selects 2025-2026.
TEST(UdaFilters, FinancialYearsAroundTheFirstOfApril) {
    struct Case {
        QDate today;
        QString first;
        QString selected;
    };
    const Case cases[] = {
        {QDate(2025, 3, 15), QStringLiteral("2025-2026"), QStringLiteral("2024-2025")},
        {QDate(2025, 3, 31), QStringLiteral("2025-2026"), QStringLiteral("2024-2025")},
        {QDate(2025, 4, 1), QStringLiteral("2025-2026"), QStringLiteral("2025-2026")},
        {QDate(2026, 1, 1), QStringLiteral("2026-2027"), QStringLiteral("2025-2026")},
    };
    for (const Case& c : cases) {
        const FinancialYears years = financialYears(c.today);
        // Nine entries run back from the first year: 2025-2026 down to 2017-2018.
        ASSERT_EQ(years.items.size(), 9);
        EXPECT_EQ(years.items.first(), c.first);
        // The streamed date names the failing case, because all four cases share these assertions.
        EXPECT_EQ(years.items.at(years.selected), c.selected) << c.today.toString().toStdString();
    }
    // The oldest year stays fixed at 2017-2018 whatever today is.
    EXPECT_EQ(financialYears(QDate(2025, 3, 15)).items.last(), QStringLiteral("2017-2018"));
}

// Contract numbers may be separated by commas, spaces, tabs or line breaks. Double-quoted items
// keep their commas and spaces, and a doubled quote inside them stands for one quote. Each item is
// trimmed. Duplicates are dropped case-insensitively, keeping the first spelling ("b5678" survives
// over a later "B5678"), and the result comes out sorted.
TEST(UdaFilters, ContractNumbersSplitSortedWithoutDuplicates) {
    struct Case {
        const char* cno;
        QStringList expected;
    };
    const Case cases[] = {
        {"A1234,B5678\r\nA1234", {QStringLiteral("A1234"), QStringLiteral("B5678")}},
        {"b5678\r\nA1234\r\nB5678", {QStringLiteral("A1234"), QStringLiteral("b5678")}},
        {"C9012 D3456", {QStringLiteral("C9012"), QStringLiteral("D3456")}},
        {"\"C9 012, x\",A1", {QStringLiteral("A1"), QStringLiteral("C9 012, x")}},
        {"  A1 ,\tB2\r\n", {QStringLiteral("A1"), QStringLiteral("B2")}},
        {"A1,,B2,", {QStringLiteral("A1"), QStringLiteral("B2")}}, // stray commas give no empty contract
        {"\"O\"\"Neil\"", {QStringLiteral("O\"Neil")}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitContractNumbers(QString::fromUtf8(c.cno)), c.expected) << c.cno;
}

TEST(UdaFilters, MonthsAndPadding) {
    // Thirteen items: one more than the twelve months, which run April to March.
    EXPECT_EQ(monthItems().size(), 13);
    EXPECT_EQ(monthItems().at(1), QStringLiteral("April"));
    EXPECT_EQ(monthItems().last(), QStringLiteral("March"));
    EXPECT_EQ(monthNumber(QStringLiteral("April")), QStringLiteral("04"));
    EXPECT_EQ(monthNumber(kAllMonths), QString());
    // PadLeft keeps only the rightmost width characters, so "123" at width 2 becomes "23" rather
    // than staying longer than asked.
    EXPECT_EQ(PadLeft(QStringLiteral("7"), 2, u'0'), QStringLiteral("07"));
    EXPECT_EQ(PadLeft(QStringLiteral("123"), 2, u'0'), QStringLiteral("23"));
}

// A year view spans 1 April to 31 March, with one day and the title "Month". In a month view,
// January to March fall in the second calendar year of the financial year and the other months in
// the first, so February of 2023-2024 is 2024 and has 29 days.
TEST(UdaStatements, RangesOfYearAndMonthViews) {
    struct Case {
        const char* year;
        const char* month;
        const char* first;
        const char* last;
        int days;
        const char* xTitle;
    };
    const Case cases[] = {
        {"2024-2025", "All Months", "20240401", "20250331", 1, "Month"},
        {"2023-2024", "February", "20240201", "20240229", 29, "February 2024"},
        {"2024-2025", "February", "20250201", "20250228", 28, "February 2025"},
        {"2024-2025", "April", "20240401", "20240430", 30, "April 2024"},
        {"2024-2025", "January", "20250101", "20250131", 31, "January 2025"},
    };
    for (const Case& c : cases) {
        // For example, "2024-2025" with "January" gives 20250101 to 20250131, and with "April"
        // gives 20240401 to 20240430.
        const ReportRange r = reportRange(QString::fromUtf8(c.year), QString::fromUtf8(c.month));
        EXPECT_EQ(r.firstDate, QString::fromUtf8(c.first));
        EXPECT_EQ(r.lastDate, QString::fromUtf8(c.last));
        EXPECT_EQ(r.days, c.days);
        EXPECT_EQ(r.xTitle, QString::fromUtf8(c.xTitle));
        // Contract A1 with no performer; marked wraps each quoted value so it can be found in the
        // text.
        const QString sql = figuresStatement(r, QStringLiteral("A1"), {}, marked);
        EXPECT_TRUE(sql.contains(QStringLiteral("c.fp17_value >= '%1' and c.fp17_value <= '%2'")
                                     .arg(QString::fromUtf8(c.first), QString::fromUtf8(c.last))));
        // The completed stamp is cut to 8 characters (a day) in a month view and to 6 (a month) in
        // a year view.
        const QString n = r.monthView ? QStringLiteral("8") : QStringLiteral("6");
        // The same grouping cut must appear six times in the statement; a seventh or missing one
        // shows that a view mixes day and month grouping.
        EXPECT_EQ(sql.count(QStringLiteral("substring(completed from 1 for ") + n + u')'), 6)
            << sql.toStdString();
        EXPECT_TRUE(sql.contains(r.monthView ? QStringLiteral("'YYYYMMDD'), 'dd')")
                                             : QStringLiteral("'YYYYMM'), 'Mon')")));
    }
}

TEST(UdaStatements, EveryValueFromTheDatabaseIsQuoted) {
    // Each value handed to a statement builder must come back only inside the markers, which shows
    // it went through the quote function rather than being pasted in.
    const ReportRange year = reportRange(QStringLiteral("2024-2025"), kAllMonths);
    EXPECT_TRUE(figuresStatement(year, QStringLiteral("A1"), {}, marked)
                    .contains(QStringLiteral("a.practice_id)  and h.fp17_value = <A1> ) q")));
    // With a performer, the staff condition follows the contract condition inside the same
    // subquery.
    EXPECT_TRUE(figuresStatement(year, QStringLiteral("A1"), QStringLiteral("101"), marked)
                    .contains(QStringLiteral(" and h.fp17_value = <A1>  and b.fp17_value = <101> ) q")));
    // With no performer, the target statement ends at its configvalue test and has no staff
    // clause.
    EXPECT_TRUE(targetStatement({}, marked).endsWith(QStringLiteral("configvalue <> '' ")));
    EXPECT_TRUE(targetStatement(QStringLiteral("101"), marked)
                    .endsWith(QStringLiteral("<> '' \nand staff_id = <101>")));
    EXPECT_TRUE(
        detailStatement(QStringLiteral("20250107"), QStringLiteral("20250107"), QStringLiteral("A1"), marked)
            .endsWith(QStringLiteral("AND h.fp17_value = <A1>")));
    // The like wildcards sit inside the marker, so they are part of the quoted value, not raw
    // statement text.
    EXPECT_TRUE(performerListStatement(QStringLiteral("A1"), marked)
                    .endsWith(QStringLiteral("configvalue like <%A1%> order by displayname")));
}

TEST(UdaStatements, DrillDownDateOnlyForADayOfAMonth) {
    // A drill-down date exists only in a month view with a numeric day. January of 2024-2025 falls
    // in 2025, and May falls in 2024.
    EXPECT_EQ(drillDownDate(QStringLiteral("2024-2025"), QStringLiteral("January"), QStringLiteral("07")),
              QStringLiteral("20250107"));
    EXPECT_EQ(drillDownDate(QStringLiteral("2024-2025"), QStringLiteral("May"), QStringLiteral("31")),
              QStringLiteral("20240531"));
    // A year view's row label is a month name, so it has no single day to open.
    EXPECT_EQ(drillDownDate(QStringLiteral("2024-2025"), kAllMonths, QStringLiteral("Jan")), std::nullopt);
    EXPECT_EQ(drillDownDate(QStringLiteral("2024-2025"), QStringLiteral("May"), QStringLiteral("Jan")),
              std::nullopt);
}

TEST(UdaFigures, MonthTargetRoundsHalvesToEven) {
    const std::pair<qint64, qint64> cases[] = {{30, 2}, {18, 2}, {42, 4}, {5400, 450}, {0, 0}, {13, 1}};
    for (const auto& [year, month] : cases)
        EXPECT_EQ(monthTarget(year), month) << year;
}

TEST(UdaFigures, TargetLineAndStackedValues) {
    const ReportRange year = reportRange(QStringLiteral("2024-2025"), kAllMonths);
    // With four month points, the line runs from one month's target, 5400/12 = 450, at x 0 to four
    // months' worth, 1800, at the last x, 3.
    EXPECT_EQ(targetLine(year, 5400, 4), (QList<QPointF>{QPointF(0, 450), QPointF(3, 1800)}));
    const ReportRange feb = reportRange(QStringLiteral("2023-2024"), QStringLiteral("February"));
    // In a month view, the line starts at one day's share, 450/29 for February 2024. With a single
    // point, the last x is also 0 and the line ends at the whole month's 450.
    EXPECT_EQ(targetLine(feb, 450, 1), (QList<QPointF>{QPointF(0, 450.0 / 29), QPointF(0, 450)}));
    // No points give no line, rather than a line with a negative end.
    EXPECT_TRUE(targetLine(year, 5400, 0).isEmpty());

    // From a total of 32 with 3 and 14, the third stacked value is 32 - 3 - 14 = 15, so the three
    // stack up to the total.
    const StackedValues v = stackedValues({{QStringLiteral("Apr"), 32, 3, 14}});
    EXPECT_EQ(v.confirmed, QList<double>{3});
    EXPECT_EQ(v.expected, QList<double>{14});
    EXPECT_EQ(v.claimed, QList<double>{15});
}

TEST(UdaFigures, ProjectionOnlyWithinTheYear) {
    // 30 September 2025 is working day 126 of 253: a little under half the year's working days.
    const auto p =
        projectYearEnd(QStringLiteral("2025-2026"), QDate(2025, 9, 30), parseUdas(QStringLiteral("1830")));
    // The projection scales the UDAs so far by the year's working days over those elapsed: 1830 ×
    // 253 / 126, about 3674.5.
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->total(), 1830.0 * 253 / 126, 1e-9);
    // percentOf is total × 100 / target, so a target of 4000 divides the total by 40. A zero
    // target gives 0 instead of dividing by zero.
    EXPECT_NEAR(p->percentOf(4000), p->total() / 40, 1e-9);
    EXPECT_EQ(p->percentOf(0), 0);
    // A year that does not contain today, whether earlier or later, has no projection.
    EXPECT_FALSE(projectYearEnd(QStringLiteral("2024-2025"), QDate(2025, 9, 30), {}));
    EXPECT_FALSE(projectYearEnd(QStringLiteral("2026-2027"), QDate(2025, 9, 30), {}));
    EXPECT_EQ(financialMonthIndex(QStringLiteral("Apr")), 0);
    EXPECT_EQ(financialMonthIndex(QStringLiteral("Mar")), 11);
    // A day number is not a month name and gives -1.
    EXPECT_EQ(financialMonthIndex(QStringLiteral("07")), -1);
}

TEST(UdaFigures, DecimalTextsReadExactly) {
    // UDAs are read as fixed point with four decimals: "1041.6" gives 10416000. A fifth decimal is
    // rounded, so 12.34565 gives 123457. Empty or malformed text gives 0.
    const std::pair<const char*, qint64> cases[] = {
        {"1041.60", 10416000}, {"1041.6", 10416000}, {"3", 30000}, {"-2.5", -25000}, {"0.00", 0},
        {".5", 5000},          {"12.34565", 123457}, {"", 0},      {"x1", 0},        {"1.2.3", 0}};
    for (const auto& [text, units] : cases)
        EXPECT_EQ(parseUdas(QString::fromLatin1(text)).units, units) << text;
    // shareOf takes a percentage: 1085 × 96% = 1041.6 and 1000 × 95.5% = 955, both exact in units.
    EXPECT_EQ(shareOf(1085, 96).units, 10416000);
    EXPECT_EQ(shareOf(1000, 95.5).units, 9550000);
}

TEST(UdaSettings, DefaultsAndAdditions) {
    // A settings file that cannot be read yields defaults rather than an error.
    const TrackerSettings none =
        readTrackerSettings(platform::IniFile(QStringLiteral("/nonexistent/ovAdmin.ini")));
    EXPECT_EQ(connectionSettings(none).host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(connectionSettings(none).port, 5432);
    EXPECT_EQ(connectionSettings(none).database, QStringLiteral("orivex"));
    EXPECT_EQ(connectionSettings(none).user, QStringLiteral("postgres"));
    EXPECT_EQ(connectionSettings(none).statementTimeoutSeconds, 30);
    EXPECT_EQ(none.bandFor(QStringLiteral("A1")).low, 96);

    // The Config tolerance applies to contracts without their own section, as B5678 shows. The
    // section for A1234 is found case-insensitively, as "a1234" shows. udavalue is held in
    // hundredths, so 28.50 gives 2850.
    const TrackerSettings s = readTrackerSettings(platform::IniFile::fromText(
        QStringLiteral("[Config]\r\npgserver=db.practice.lan\r\ntolerance=95, 100, 103\r\npgtimeout=5\r\n"
                       "pguser=orivex_desktop\r\ncloseddays=2026-12-24\r\nopendays=2027-05-03, 2027-05-31\r\n"
                       "[Contract A1234]\r\ntolerance=90,100,110\r\nudavalue=28.50\r\ntarget=8100\r\n")));
    EXPECT_EQ(s.pgserver, QStringLiteral("db.practice.lan"));
    EXPECT_EQ(connectionSettings(s).statementTimeoutSeconds, 5);
    EXPECT_EQ(connectionSettings(s).user, QStringLiteral("orivex_desktop"));
    // An empty user would make libpq log in under the account's own name.
    EXPECT_EQ(connectionSettings(
                  readTrackerSettings(platform::IniFile::fromText(QStringLiteral("[Config]\npguser=\n"))))
                  .user,
              QStringLiteral("postgres"));
    EXPECT_EQ(s.bandFor(QStringLiteral("B5678")).high, 103);
    EXPECT_EQ(s.bandFor(QStringLiteral("a1234")).low, 90);
    EXPECT_EQ(s.udaValueFor(QStringLiteral("A1234")), 2850);
    EXPECT_EQ(s.udaValueFor(QStringLiteral("B5678")), std::nullopt);
    EXPECT_EQ(s.targetFor(QStringLiteral("A1234")), 8100);
    EXPECT_EQ(s.targetFor(QStringLiteral("B5678")), std::nullopt);
    EXPECT_EQ(s.closedDays, std::set<QDate>{QDate(2026, 12, 24)});
    EXPECT_EQ(s.openDays, (std::set<QDate>{QDate(2027, 5, 3), QDate(2027, 5, 31)}));

    // Each of these throws platform::Error: fewer than three tolerances, descending tolerances, a
    // non-numeric port, a zero or non-numeric timeout, a non-numeric udavalue, a udavalue or
    // tolerance with three decimals, a date not in ISO form, and a negative or fractional target.
    for (const char* bad :
         {"[Config]\ntolerance=96,100", "[Config]\ntolerance=102,100,96", "[Config]\npgport=x",
          "[Config]\npgtimeout=0", "[Config]\npgtimeout=soon", "[Contract A1]\nudavalue=lots",
          "[Contract A1]\nudavalue=28.505", "[Config]\ntolerance=95.555,100,102", "[Config]\nopendays=3 May",
          "[Contract A1]\ntarget=-5", "[Contract A1]\ntarget=8100.5"})
        EXPECT_THROW(readTrackerSettings(platform::IniFile::fromText(QString::fromUtf8(bad))),
                     platform::Error)
            << bad;
}

// An export over a link someone planted at the chosen name replaces the link.
TEST(UdaExport, ALinkAtTheChosenNameIsReplacedNotWrittenThrough) {
    // The temporary directory and everything in it are removed when the test ends.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("victim"));
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    {
        QFile victim(target);
        ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
        victim.write("kept");
    }
    ASSERT_TRUE(QFile::link(target, path));
    // saveFile must put a regular file at the path while the link's former target keeps "kept".
    saveFile(path, "date,claimed\r\n");
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile victim(target), saved(path);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("kept"));
    EXPECT_EQ(saved.readAll(), QByteArray("date,claimed\r\n"));
}

// Header labels form the first row and rows end in CRLF. A field holding a quote, comma or newline
// is quoted with its quotes doubled, and an embedded newline stays a bare LF inside the quotes.
TEST(UdaExport, CsvAsTheGridShowsIt) {
    QStandardItemModel model(2, 2);
    model.setHorizontalHeaderLabels({QStringLiteral("date"), QStringLiteral("claimed")});
    model.setItem(0, 0, new QStandardItem(QStringLiteral("Apr")));
    model.setItem(0, 1, new QStandardItem(QStringLiteral("5.00")));
    model.setItem(1, 0, new QStandardItem(QStringLiteral("say \"hi\", now")));
    model.setItem(1, 1, new QStandardItem(QStringLiteral("1\n2")));
    EXPECT_EQ(gridCsv(model), QByteArray("date,claimed\r\nApr,5.00\r\n\"say \"\"hi\"\", now\",\"1\n2\"\r\n"));
    // Extra label/value pairs follow the grid as rows. The last ten bytes are exactly
    // "\r\nPace,3\r\n".
    EXPECT_EQ(gridCsv(model, {{QStringLiteral("Pace"), QStringLiteral("3")}}).right(10),
              QByteArray("\r\nPace,3\r\n"));
}
