/*
 * Builds the PostgreSQL statement texts the UDA report runs, and turns the chosen year and month
 * into the date range and period labels those statements use. Statements made from templates are
 * joined from their pieces and have their "%s" placeholders filled in order by fill, one value per
 * placeholder. The figures, year-totals and detail statements share the same joins. The year
 * totals reuse a fixed slice of the figures template, so that slice and the template's piece order
 * must change together. Every completion date is compared as YYYYMMDD text, so text order is date
 * order.
 */
#include "udatracker/report/statements.h"

#include "udatracker/app/filters.h"

#include <QDate>

namespace udatracker {

// One row whatever the data: every non-empty contract value of a staff member, aggregated into a
// single text.
const QString kContractListStatement = QStringLiteral(
    "SELECT array_to_string(array_agg(configvalue), E'\\r\\n') as cno from staff_config where "
    "configname='nhsedi_cno' and staff_id is not null and staff_id <> '' and configvalue <> ''");

namespace {

// Ends with "like " so the quoted pattern can follow directly. The left join keeps settings whose
// staff id has no staff row, with a null displayname.
const QString kPerformerListStart = QStringLiteral(
    "select a.staff_id, a.configvalue, displayname from staff_config a left join staff b on b.staff_id = "
    "a.staff_id  where configname = 'nhsedi_cno' and configvalue like ");
const QString kPerformerListEnd = QStringLiteral(" order by displayname");

// Pieces joined by single blanks. Every "%s" is filled in order; a value given as a literal
// replaces the quotes around its "%s" as well.
const QStringList kFiguresTemplate = {
    QStringLiteral("select *, claimed_total-confirmed_total-expected_total as noreply_total from(select "
                   "to_char(to_timestamp(substring(completed from 1 for %s), '%s'), '%s') as "
                   "Date,coalesce(sum(claimed_udas), 0.00) as claimed,"),
    QStringLiteral(
        "sum(coalesce(sum(claimed_udas), 0.00)) OVER (order by substring(completed from 1 for %s)) "
        "as claimed_total,"),
    QStringLiteral("coalesce(sum(confirmed_udas), 0.00) as confirmed,"),
    QStringLiteral(
        "sum(coalesce(sum(confirmed_udas), 0.00)) OVER (order by substring(completed from 1 for %s)) "
        "as confirmed_total,"),
    QStringLiteral("coalesce(sum(expected_udas), 0.00) as expected,"),
    QStringLiteral(
        "sum(coalesce(sum(expected_udas), 0.00)) OVER (order by substring(completed from 1 for %s)) "
        "as expected_total"),
    QStringLiteral("from (select a.fp17_id, c.fp17_value as completed, a.date_submitted,"),
    QStringLiteral("a.patient_id, a.batch_id, b.fp17_value as staff_id,"),
    QStringLiteral("g.uda_desc as band_claimed, g.uda_weight::Numeric as claimed_udas, d.paid_udas as "
                   "confirmed_udas,"),
    QStringLiteral("e.paid_udas as expected_udas, h.fp17_value as cno"),
    QStringLiteral("from nhs_fp17_detail a"),
    QStringLiteral("left join nhs_fp17 b on b.fp17_id = a.fp17_id and b.fp17_field = 'staff_id' and "
                   "b.practice_id = a.practice_id"),
    // The completion date of the claim in its own practice: matched on b's practice instead, a
    // claim id another practice also uses would count twice.
    QStringLiteral("left join nhs_fp17 c on c.fp17_id = a.fp17_id and c.fp17_field = 'complete_date' and "
                   "c.practice_id = a.practice_id"),
    QStringLiteral(
        "left join nhs_fp17_schedule d on d.fp17_id = a.fp17_id and d.practice_id = a.practice_id"),
    QStringLiteral("and d.schedule_id = (select max(schedule_id)"),
    QStringLiteral("from nhs_fp17_schedule where fp17_id = a.fp17_id and practice_id = a.practice_id)"),
    QStringLiteral("and (d.schedule <> 'DAILYS' and d.schedule is not null)"),
    QStringLiteral(
        "left join nhs_fp17_schedule e on e.fp17_id = a.fp17_id and e.practice_id = a.practice_id"),
    QStringLiteral("and e.schedule_id = (select max(schedule_id)"),
    QStringLiteral("from nhs_fp17_schedule where fp17_id = a.fp17_id and practice_id = a.practice_id)"),
    QStringLiteral("and e.schedule = 'DAILYS'"),
    QStringLiteral(
        "left join nhs_fp17 f on f.fp17_id = a.fp17_id and f.fp17_field = 'band' and f.practice_id "
        "= a.practice_id"),
    QStringLiteral("left join nhs_uda g on g.uda_id = f.fp17_value::Numeric and (g.date_from <= c.fp17_value "
                   "and (g.date_to >= c.fp17_value or g.date_to is null))"),
    QStringLiteral("left join nhs_fp17 h on h.fp17_id = a.fp17_id and h.fp17_field = 'cno' and h.practice_id "
                   "= a.practice_id"),
    QStringLiteral("where (c.fp17_value >= '%s' and c.fp17_value <= '%s') and"),
    QStringLiteral("a.batch_id = (select max(batch_id)"),
    QStringLiteral("from nhs_fp17_detail where fp17_id = a.fp17_id and practice_id = a.practice_id) %s) q"),
    QStringLiteral("group by substring(completed from 1 for %s)"),
    QStringLiteral("order by substring(completed from 1 for %s)) x"),
};

// One row per claim, with dates reformatted for display. It has three placeholders: the two range
// ends, then the contract, which detailStatement gives as a literal so it replaces the quotes
// around it.
const QStringList kDetailTemplate = {
    QStringLiteral("SELECT a.fp17_id, to_char(to_timestamp(c.fp17_value, 'YYYYMMDD'), 'DD/MM/YYYY') AS "
                   "completed,"),
    QStringLiteral(
        "to_char(to_timestamp(a.date_submitted, 'YYYYMMDDHH24MI'), 'DD/MM/YYYY') AS date_submitted,"),
    QStringLiteral("a.patient_id, a.batch_id, b.fp17_value AS staff_id,"),
    QStringLiteral("g.uda_desc AS band_claimed, g.uda_weight ::NUMERIC AS claimed_udas, d.paid_udas AS "
                   "confirmed_udas, e.paid_udas AS expected_udas"),
    QStringLiteral("FROM nhs_fp17_detail a"),
    QStringLiteral("LEFT JOIN nhs_fp17 b ON b.fp17_id = a.fp17_id AND b.fp17_field = 'staff_id' AND "
                   "b.practice_id = a.practice_id"),
    QStringLiteral("LEFT JOIN nhs_fp17 c ON c.fp17_id = a.fp17_id AND c.fp17_field = 'complete_date' AND "
                   "c.practice_id = a.practice_id"),
    QStringLiteral(
        "LEFT JOIN nhs_fp17_schedule d ON d.fp17_id = a.fp17_id AND d.practice_id = a.practice_id"),
    QStringLiteral("AND d.schedule_id = (SELECT MAX(schedule_id)"),
    QStringLiteral("FROM nhs_fp17_schedule WHERE fp17_id = a.fp17_id AND practice_id = a.practice_id)"),
    QStringLiteral("AND (d.schedule <> 'DAILYS' AND d.schedule IS NOT NULL)"),
    QStringLiteral(
        "LEFT JOIN nhs_fp17_schedule e ON e.fp17_id = a.fp17_id AND e.practice_id = a.practice_id"),
    QStringLiteral("AND e.schedule_id = (SELECT MAX(schedule_id)"),
    QStringLiteral("FROM nhs_fp17_schedule WHERE fp17_id = a.fp17_id AND practice_id = a.practice_id)"),
    QStringLiteral("AND e.schedule = 'DAILYS'"),
    QStringLiteral(
        "LEFT JOIN nhs_fp17 f ON f.fp17_id = a.fp17_id AND f.fp17_field = 'band' AND f.practice_id "
        "= a.practice_id"),
    QStringLiteral(
        "LEFT JOIN nhs_uda g ON g.uda_id = f.fp17_value ::NUMERIC AND (g.date_from <= c.fp17_value "
        "AND (g.date_to >= c.fp17_value OR g.date_to IS NULL))"),
    QStringLiteral("LEFT JOIN nhs_fp17 h ON h.fp17_id = a.fp17_id AND h.fp17_field = 'cno' AND h.practice_id "
                   "= a.practice_id"),
    QStringLiteral("WHERE (c.fp17_value >= '%s' AND c.fp17_value <= '%s') AND"),
    QStringLiteral("a.batch_id = (SELECT MAX(batch_id)"),
    QStringLiteral("FROM nhs_fp17_detail WHERE fp17_id = a.fp17_id AND practice_id = a.practice_id) AND "
                   "h.fp17_value = '%s'"),
};

// Sums every non-empty allocation. The trailing blank lets targetStatement append a staff
// condition.
const QString kTargetStatement = QStringLiteral(
    "SELECT sum(configvalue::Numeric) as uda_target FROM staff_config WHERE configname='nhsedi_alloc' and "
    "configvalue <> '' ");

// Ordered by staff_id so each member's rows come together; staffMembers starts a new member only
// when the id differs from the previous row's.
const QString kStaffSettingsStatement = QStringLiteral(
    "select a.staff_id, a.configname, a.configvalue, b.displayname from staff_config a left join staff b on "
    "b.staff_id = a.staff_id where a.configname in ('nhsedi_cno', 'nhsedi_alloc') and a.staff_id is not null "
    "and a.staff_id <> '' order by a.staff_id, a.configname");

// A value for a placeholder: put in as it is, or as a literal in place of the quotes around it.
struct Fill {
    QString text;
    // Takes effect only where the placeholder sits between single quotes; elsewhere a literal goes
    // in like plain text.
    bool literal = false;
};

// Finds each next "%s" and replaces it with the next value. For "x >= '%s'", the plain value abc
// gives "x >= 'abc'", while the literal value 'abc' replaces all four characters "'%s'" and gives
// the same text without doubled quotes.
QString fill(const QStringList& pieces, const QList<Fill>& values) {
    const QString placeholder = QStringLiteral("%s");
    const QString quoted = QStringLiteral("'%s'");
    QString sql = pieces.join(u' ');
    qsizetype from = 0;
    for (const Fill& value : values) {
        const qsizetype at = sql.indexOf(placeholder, from);
        // The at > 0 test keeps mid from reading before the start of the text.
        const bool inQuotes = at > 0 && sql.mid(at - 1, quoted.size()) == quoted;
        const qsizetype start = value.literal && inQuotes ? at - 1 : at;
        const qsizetype length = value.literal && inQuotes ? quoted.size() : placeholder.size();
        sql.replace(start, length, value.text);
        // The search resumes after the inserted text, so a "%s" inside a value is never filled.
        from = start + value.text.size();
    }
    return sql;
}

} // namespace

QString performerListStatement(const QString& contract, const Quote& quote) {
    // The pattern is a LIKE match, so a contract anywhere in the value matches; a % or _ in the
    // contract also acts as a wildcard.
    return kPerformerListStart + quote(u'%' + contract + u'%') + kPerformerListEnd;
}

ReportRange reportRange(const QString& yearItem, const QString& monthItem) {
    ReportRange r;
    const QString mm = monthNumber(monthItem);
    r.monthView = !mm.isEmpty();
    // An empty month number means the year view.
    if (r.monthView) {
        r.labelLength = QStringLiteral("8");
        r.readPattern = QStringLiteral("YYYYMMDD");
        r.printPattern = QStringLiteral("dd");
        const QString year = calendarYear(yearItem, mm);
        r.xTitle = monthItem + u' ' + year;
        r.days = QDate(year.toInt(), mm.toInt(), 1).daysInMonth();
        r.firstDate = year + mm + QStringLiteral("01");
        // daysInMonth is at least 28, so the last day always has two digits; a 30-day month ends
        // in "30". The dates need a two-digit mm to fit YYYYMMDD.
        r.lastDate = year + mm + QString::number(r.days);
    } else {
        r.labelLength = QStringLiteral("6");
        r.readPattern = QStringLiteral("YYYYMM");
        r.printPattern = QStringLiteral("Mon");
        // The financial year runs from the first of April of the first year to the 31st of March
        // of the second. Six characters of a completion date group it by month.
        r.firstDate = firstYear(yearItem) + QStringLiteral("0401");
        r.lastDate = secondYear(yearItem) + QStringLiteral("0331");
        r.xTitle = QStringLiteral("Month");
    }
    return r;
}

// The eleven values fill the template in order: the period length, the read and print patterns,
// three period lengths for the running totals, the range ends, the filter and two more lengths.
// The dates go in plain between the template's quotes. The OVER sums are running totals, and
// noreply_total is what is claimed but neither confirmed nor expected. A claim's latest schedule
// counts as confirmed unless it is DAILYS, in which case it counts as expected.
QString figuresStatement(const ReportRange& range, const QString& contract, const QString& staffId,
                         const Quote& quote) {
    // Lands inside the inner query after the latest-batch condition; its values are quoted here.
    QString filter = QStringLiteral(" and h.fp17_value = ") + quote(contract) + u' ';
    if (!staffId.isEmpty())
        filter += QStringLiteral(" and b.fp17_value = ") + quote(staffId) + u' ';
    const QString& n = range.labelLength;
    return fill(kFiguresTemplate, {{n},
                                   {range.readPattern},
                                   {range.printPattern},
                                   {n},
                                   {n},
                                   {n},
                                   {range.firstDate},
                                   {range.lastDate},
                                   {filter},
                                   {n},
                                   {n}});
}

QString targetStatement(const QString& staffId, const Quote& quote) {
    if (staffId.isEmpty())
        return kTargetStatement;
    // The newline separates the appended condition from the base statement's trailing blank.
    return kTargetStatement + QStringLiteral("\nand staff_id = ") + quote(staffId);
}

QString staffSettingsStatement() {
    return kStaffSettingsStatement;
}

QString yearTotalsStatement(const ReportRange& range, const Quote& quote) {
    // The figures statement's joins and conditions (a claim's latest batch and latest answer,
    // its band's weight on its completion date), summed per contract and performer.
    const QStringList joins = kFiguresTemplate.mid(10, 15);
    return QStringLiteral(
               "select h.fp17_value as cno, b.fp17_value as staff_id, coalesce(sum(g.uda_weight::Numeric), "
               "0.00) as claimed, coalesce(sum(d.paid_udas), 0.00) as confirmed, "
               "coalesce(sum(e.paid_udas), 0.00) as expected ") +
           fill(joins, {{quote(range.firstDate), true}, {quote(range.lastDate), true}}) +
           QStringLiteral(
               " a.batch_id = (select max(batch_id) from nhs_fp17_detail where fp17_id = a.fp17_id "
               "and practice_id = a.practice_id) group by h.fp17_value, b.fp17_value order by 1, 2");
}

QString detailStatement(const QString& firstDate, const QString& lastDate, const QString& contract,
                        const Quote& quote) {
    // Only the contract is quoted here; the dates go in as given.
    return fill(kDetailTemplate, {{firstDate}, {lastDate}, {quote(contract), true}});
}

// Gives nothing in the year view (no month number) or when the label is not a number. Otherwise a
// day label of 7 yields the month's date ending "07".
std::optional<QString> drillDownDate(const QString& yearItem, const QString& monthItem,
                                     const QString& label) {
    bool isNumber = false;
    const int day = label.toInt(&isNumber);
    const QString mm = monthNumber(monthItem);
    if (!isNumber || mm.isEmpty())
        return std::nullopt;
    return calendarYear(yearItem, mm) + mm + PadLeft(QString::number(day), 2, u'0');
}

} // namespace udatracker
