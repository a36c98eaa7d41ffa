/*
 * Builds the pace-and-forecast text and the year chart's outlook. forecastInput gathers one
 * contract's or one performer's year from the settings, the claim totals and the staff list.
 * yearPosition counts working days and, when a target is known, works out the pace needed and the
 * settlement. forecastYear turns both into label-and-text pairs that forecastHtml lays out as an
 * escaped table. yearOutlook and chartOutlook give the band lines, later month labels and
 * projection segment drawn on the year chart.
 */
#include "udatracker/report/forecast.h"

#include "udatracker/report/amounts.h"

#include <QLocale>

namespace udatracker {

namespace {

const QString kDateFormat = QStringLiteral("dd/MM/yyyy");

QString paceText(const PaceNeeded& p) {
    // A reached share is shown as such; without a pace per day only the UDAs still to deliver are
    // given.
    if (p.reached)
        return QStringLiteral("reached");
    if (!p.perDay)
        return QStringLiteral("%1 UDAs, no working days left").arg(p.toDeliverText);
    // The pace per day is written with one decimal in the report locale, so 2.37 reads "2.4".
    return QStringLiteral("%1 UDAs, %2 a working day")
        .arg(p.toDeliverText, reportLocale().toString(*p.perDay, 'f', 1));
}

QString workingDaysText(const ForecastInput& in, int left) {
    const QDate end = yearEnd(in.yearItem);
    // From the year's last day on there is no range left, so the text says the year has ended
    // instead of giving a range that starts after it.
    if (in.today >= end)
        return QStringLiteral("0, the financial year has ended");
    // The range starts the day after today, matching yearPosition, which counts today among the
    // days gone.
    return QStringLiteral("%1 (%2 to %3)")
        .arg(left)
        .arg(in.today.addDays(1).toString(kDateFormat), end.toString(kDateFormat));
}

// "the contract's target" or "the allocation", for the short texts.
QString targetWord(const TargetOf& t) {
    return t.kind == TargetOf::Kind::Performer ? QStringLiteral("the allocation")
                                               : QStringLiteral("the contract's target");
}

} // namespace

ForecastInput forecastInput(const QString& yearItem, const QDate& today, const QString& contract,
                            const QString& staffId, const QString& performerName,
                            const QList<StaffMember>& staff, const QList<ClaimTotals>& year,
                            const TrackerSettings& settings) {
    ForecastInput in;
    in.yearItem = yearItem;
    in.today = today;
    in.contract = contract;
    in.performer = performerName;
    in.band = settings.bandFor(contract);
    in.udaValue = settings.udaValueFor(contract);
    in.calendar = {settings.workingWeek, settings.closedDays, settings.openDays};
    // An empty staff id means the whole contract with its target; otherwise one performer's totals
    // and allocation are used.
    const ClaimTotals totals =
        staffId.isEmpty() ? contractTotals(contract, year) : performerTotals(staffId, year);
    in.delivered = totals.claimed;
    in.confirmed = totals.confirmed;
    in.target = staffId.isEmpty() ? contractTarget(contract, settings.targetFor(contract), staff, year)
                                  : performerTarget(contract, staffId, staff, year);
    // Without a given name the target's first name is used; value(0) gives an empty text when the
    // list is empty.
    if (!staffId.isEmpty() && in.performer.isEmpty())
        in.performer = in.target.names.value(0);
    return in;
}

YearPosition yearPosition(const ForecastInput& in) {
    YearPosition p;
    const QDate start = yearStart(in.yearItem), end = yearEnd(in.yearItem);
    // Before the year starts no day has gone; after it ends the span stops at the year end, with
    // today's date as its last day otherwise.
    p.workingDaysGone = in.today < start ? 0 : workingDays(start, std::min(in.today, end), in.calendar);
    // Days left begin after today, or at the year start when today is before it, so before the
    // year the whole year counts as left.
    p.workingDaysLeft = workingDays(std::max(in.today.addDays(1), start), end, in.calendar);
    p.projection = projectYearEnd(in.yearItem, in.today, in.delivered, in.calendar);
    // Without a known target the paces and the settlement stay unset.
    if (!in.target.known())
        return p;
    p.toLow = paceNeeded(in.band.low, in.target.udas, in.delivered, p.workingDaysLeft);
    p.toTarget = paceNeeded(in.band.target, in.target.udas, in.delivered, p.workingDaysLeft);
    // A settlement is worked out only from a projection.
    if (p.projection)
        p.settlement = settlement(*p.projection, in.target.udas, in.band, in.udaValue);
    return p;
}

QString YearForecast::projectionLabel() const {
    if (!projection)
        return {};
    // Whole UDAs unless the total is under one, as udasText rounds it.
    const QString total = udasText(projection->exact());
    if (!target.known())
        return QStringLiteral("Projected year end: %1").arg(total);
    return QStringLiteral("Projected year end: %1 (%2% of %3)")
        .arg(total, percentText(*projection, target.udas, band), targetWord(target));
}

YearForecast forecastYear(const ForecastInput& in) {
    YearForecast f;
    f.target = in.target;
    f.band = in.band;
    // The chart shows the band and projection only when they concern this contract alone; a
    // performer whose allocation also covers other contracts gets neither.
    f.chartScope = in.target.kind != TargetOf::Kind::Performer || in.target.otherContracts.isEmpty();
    const YearPosition pos = yearPosition(in);
    f.projection = pos.projection;
    // onAll is exactly the opposite of chartScope: the heading then names every contract the
    // performer's figures cover.
    const bool onAll = in.target.kind == TargetOf::Kind::Performer && !in.target.otherContracts.isEmpty();
    f.lines = {
        {QStringLiteral("Pace and forecast"),
         onAll ? QStringLiteral("%1, %2 on all contracts (%3, %4)")
                     .arg(in.yearItem, in.performer, in.contract,
                          in.target.otherContracts.join(QStringLiteral(", ")))
               : QStringLiteral("%1, contract %2, %3").arg(in.yearItem, in.contract, in.performer)},
        {QStringLiteral("Delivered (claimed)"), QStringLiteral("%1 UDAs").arg(udasText(in.delivered))},
        {QStringLiteral("Confirmed"), QStringLiteral("%1 UDAs").arg(udasText(in.confirmed))},
        {QStringLiteral("Working days left"), workingDaysText(in, pos.workingDaysLeft)},
        {QStringLiteral("Target"), in.target.description()},
    };
    // With a known target yearPosition has set both paces, so both dereferences hold; the low
    // share's line comes before the target's.
    if (in.target.known())
        for (const auto& pace : {*pos.toLow, *pos.toTarget})
            f.lines.append(
                {QStringLiteral("To reach %1%").arg(reportLocale().toString(pace.share)), paceText(pace)});
    // Without a projection the text stops here, with no money lines and no closing note.
    if (!f.projection) {
        f.lines.append({QStringLiteral("Projected year end"),
                        QStringLiteral("none yet: no working day of %1 has gone by").arg(in.yearItem)});
        return f;
    }
    const QString total = udasText(f.projection->exact());
    if (!in.target.known()) {
        f.lines.append(
            {QStringLiteral("Projected year end"),
             QStringLiteral("%1 UDAs; without a target there is no band and no money to show").arg(total)});
    } else {
        // yearPosition sets the settlement whenever the target is known and a projection exists,
        // both true in this branch.
        const Settlement& s = *pos.settlement;
        f.lines.append(
            {QStringLiteral("Projected year end"),
             QStringLiteral("%1 UDAs, %2% of %3")
                 .arg(total, percentText(*f.projection, in.target.udas, in.band), in.target.phrase())});
        f.lines.append({QStringLiteral("Forecast"), settlementText(s, in.band)});
        // On target no money is shown; otherwise the amount appears with the price per UDA, or the
        // contract's missing setting is pointed out.
        f.lines.append(
            {QStringLiteral("Money at stake"),
             s.band == SettlementBand::OnTarget ? QStringLiteral("none, on target")
             : s.money ? QStringLiteral("%1 at %2 a UDA").arg(moneyText(*s.money), moneyText(*in.udaValue))
                       : QStringLiteral("no UDA value set for contract %1 (udavalue in ovAdmin.ini)")
                             .arg(in.contract)});
    }
    // The note gives the two day counts the projection rests on.
    f.lines.append(
        {QStringLiteral("Note"),
         QStringLiteral("A forecast, not a statement: the UDAs claimed for claims completed up to %1 over %2 "
                        "working day(s), continued at the same rate over the %3 working day(s) left.")
             .arg(in.today.toString(kDateFormat))
             .arg(pos.workingDaysGone)
             .arg(pos.workingDaysLeft)});
    return f;
}

QString forecastHtml(const QList<std::pair<QString, QString>>& lines) {
    QString html = QStringLiteral("<table cellspacing=\"2\">");
    for (const auto& [label, text] : lines)
        html += QStringLiteral("<tr><td valign=\"top\"><b>%1</b></td><td>%2</td></tr>")
                    .arg(label.toHtmlEscaped(), text.toHtmlEscaped());
    return html + QStringLiteral("</table>");
}

YearOutlook yearOutlook(const QList<FiguresRow>& rows, const TargetOf& target, const ToleranceBand& band,
                        const std::optional<Projection>& projection) {
    YearOutlook outlook;
    if (target.known()) {
        // Legend names say whose share it is; each of the low, target and high shares adds one
        // line at that share of the target.
        const QString name = target.kind == TargetOf::Kind::Performer ? QStringLiteral("%1% of allocation")
                                                                      : QStringLiteral("%1% contract target");
        for (const double share : {band.low, band.target, band.high})
            outlook.band.append(
                {name.arg(reportLocale().toString(share)), shareOf(target.udas, share).udas()});
    }
    // The months still to come, so that the band and the projection reach the year end.
    const int lastMonth = rows.isEmpty() ? -1 : financialMonthIndex(rows.last().label);
    // With no rows all twelve months are added; with a non-month last label none are, and the
    // projection below is skipped too.
    if (rows.isEmpty() || lastMonth >= 0)
        for (int m = lastMonth + 1; m < 12; ++m)
            outlook.laterLabels << QLocale::c().monthName(((m + 3) % 12) + 1, QLocale::ShortFormat);
    if (projection && lastMonth >= 0) {
        const double last = double(rows.size() - 1);
        outlook.projectionFrom = QPointF(last, double(rows.last().claimedTotal));
        // The segment ends at the March position: after "Dec", index 8, it reaches 11 - 8 = 3
        // positions beyond the last row.
        outlook.projectionTo = QPointF(last + (11 - lastMonth), projection->total());
    }
    return outlook;
}

YearOutlook chartOutlook(const QList<FiguresRow>& rows, const YearForecast& year, bool runningYear) {
    // Only a running year in chart scope gets a projection; out of scope the empty target also
    // leaves out the band.
    return yearOutlook(rows, year.chartScope ? year.target : TargetOf{}, year.band,
                       runningYear && year.chartScope ? year.projection : std::optional<Projection>());
}

QString targetLineName(const QString& performer) {
    // Short, so that the legend beside the chart shows it whole.
    return performer.isEmpty() ? QStringLiteral("Target: all staff") : QStringLiteral("Target: allocation");
}

} // namespace udatracker
