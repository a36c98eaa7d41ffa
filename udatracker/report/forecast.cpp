#include "udatracker/report/forecast.h"

#include <QLocale>

namespace udatracker {

namespace {

const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
const QString kBandName = QStringLiteral("%1% of target");

QString udas(double value) {
    return QLocale().toString(value, 'f', 0);
}

QString paceText(const PaceNeeded& p) {
    if (p.reached)
        return QStringLiteral("reached");
    if (!p.perDay)
        return QStringLiteral("%1 UDAs, no working days left").arg(udas(p.toDeliver));
    return QStringLiteral("%1 UDAs, %2 a working day")
        .arg(udas(p.toDeliver), QLocale().toString(*p.perDay, 'f', 1));
}

QString workingDaysText(const ForecastInput& in) {
    const QDate end = yearEnd(in.yearItem);
    if (in.today >= end)
        return QStringLiteral("0, the financial year has ended");
    return QStringLiteral("%1 (%2 to %3)")
        .arg(in.workingDays)
        .arg(in.today.addDays(1).toString(kDateFormat), end.toString(kDateFormat));
}

} // namespace

ForecastTarget performerTarget(qint64 allocation, const QString& performer) {
    return {allocation,
            QStringLiteral("%1 UDAs, the allocation of %2").arg(udas(double(allocation)), performer)};
}

ForecastTarget settingsTarget(qint64 target, const QString& contract) {
    return {
        target,
        QStringLiteral("%1 UDAs, set for contract %2 in ovAdmin.ini").arg(udas(double(target)), contract)};
}

ForecastTarget allocationsTarget(qint64 target, int performers, const QString& contract,
                                 const QString& yearItem) {
    return {target, QStringLiteral("%1 UDAs, the allocations of the %2 performer(s) who claimed on %3 in %4")
                        .arg(udas(double(target)))
                        .arg(performers)
                        .arg(contract, yearItem)};
}

QString YearForecast::projectionLabel() const {
    if (!projection)
        return {};
    const QString total = QLocale().toString(qRound64(projection->total()));
    if (target <= 0)
        return QStringLiteral("Projected year end: %1").arg(total);
    return QStringLiteral("Projected year end: %1 (%2% of target)")
        .arg(total, percentText(*projection, target, band));
}

YearForecast forecastYear(const ForecastInput& in) {
    YearForecast f;
    f.target = in.target.udas;
    f.band = in.band;
    f.projection = projectYearEnd(in.yearItem, in.today, in.delivered);
    f.lines = {
        {QStringLiteral("Pace and forecast"),
         QStringLiteral("%1, contract %2, %3").arg(in.yearItem, in.contract, in.performer)},
        {QStringLiteral("Delivered (claimed)"), QStringLiteral("%1 UDAs").arg(udas(in.delivered.udas()))},
        {QStringLiteral("Confirmed"), QStringLiteral("%1 UDAs").arg(udas(in.confirmed.udas()))},
        {QStringLiteral("Working days left"), workingDaysText(in)},
    };
    if (in.target.udas <= 0) {
        f.lines.append({QStringLiteral("Target"), QStringLiteral("no UDA allocation is set, so there is no "
                                                                 "target to pace against")});
        return f;
    }
    f.lines.append({QStringLiteral("Target"), in.target.source});
    for (const double share : {in.band.low, in.band.target})
        f.lines.append({QStringLiteral("To reach %1%").arg(QLocale().toString(share)),
                        paceText(paceNeeded(share, in.target.udas, in.delivered, in.workingDays))});
    if (!f.projection)
        return f;
    const Settlement s = settlement(*f.projection, in.target.udas, in.band, in.udaValue);
    f.lines.append({QStringLiteral("Projected year end"),
                    QStringLiteral("%1 UDAs (%2% of target)")
                        .arg(QLocale().toString(qRound64(f.projection->total())),
                             percentText(*f.projection, in.target.udas, in.band))});
    f.lines.append({QStringLiteral("Forecast"), settlementText(s, in.band)});
    f.lines.append(
        {QStringLiteral("Money at stake"),
         s.band == SettlementBand::OnTarget ? QStringLiteral("none, on target")
         : s.money                          ? QStringLiteral("%1 at %2 a UDA")
                         .arg(QLocale().toCurrencyString(*s.money), QLocale().toCurrencyString(*in.udaValue))
                   : QStringLiteral("no UDA value set for contract %1 (udavalue in ovAdmin.ini)")
                         .arg(in.contract)});
    f.lines.append(
        {QStringLiteral("Note"),
         QStringLiteral("A forecast, not a statement: the UDAs claimed for claims completed up to %1, "
                        "scaled to the whole year at the same daily pace.")
             .arg(in.today.toString(kDateFormat))});
    return f;
}

QString forecastHtml(const QList<std::pair<QString, QString>>& lines) {
    QString html = QStringLiteral("<table cellspacing=\"2\">");
    for (const auto& [label, text] : lines)
        html += QStringLiteral("<tr><td valign=\"top\"><b>%1</b></td><td>%2</td></tr>")
                    .arg(label.toHtmlEscaped(), text.toHtmlEscaped());
    return html + QStringLiteral("</table>");
}

YearOutlook yearOutlook(const QList<FiguresRow>& rows, qint64 target, const ToleranceBand& band,
                        const std::optional<Projection>& projection) {
    YearOutlook outlook;
    for (const double share : {band.low, band.target, band.high})
        outlook.band.append({kBandName.arg(QLocale().toString(share)), shareOf(target, share).udas()});
    // The months still to come, so that the band and the projection reach the year end.
    const int lastMonth = rows.isEmpty() ? -1 : financialMonthIndex(rows.last().label);
    if (rows.isEmpty() || lastMonth >= 0)
        for (int m = lastMonth + 1; m < 12; ++m)
            outlook.laterLabels << QLocale::c().monthName(((m + 3) % 12) + 1, QLocale::ShortFormat);
    if (projection && lastMonth >= 0) {
        const double last = double(rows.size() - 1);
        outlook.projectionFrom = QPointF(last, double(rows.last().claimedTotal));
        outlook.projectionTo = QPointF(last + (11 - lastMonth), projection->total());
    }
    return outlook;
}

} // namespace udatracker
