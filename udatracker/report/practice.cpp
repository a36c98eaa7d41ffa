/*
 * Builds the practice view. For each contract it makes one line from the contract's forecast input
 * and year position, then one line for each performer on that contract. Every line gets display
 * cells and a risk rank. Performers are ordered within their contract first, and then whole
 * contract groups are ordered by their contract line, so a performer never leaves its contract.
 * riskOf and urgency supply the sort keys, and the cell helpers render the target, band, pace and
 * money.
 */
#include "udatracker/report/practice.h"

#include "udatracker/report/amounts.h"

#include <algorithm>

namespace udatracker {

namespace {

// The order of these values is the sort order: the lower the value, the nearer the top of the
// view.
enum Risk { kRecovered, kUnknown, kShortfall, kUnpaid, kExcess, kOnTarget, kNoProjection };

int riskOf(const YearPosition& p, const TargetOf& t) {
    // A line with no projection ranks last, and this is checked before the target.
    if (!p.projection)
        return kNoProjection;
    // A projection without a known target, or without a settlement, ranks just after the recovered
    // shortfalls.
    if (!t.known() || !p.settlement)
        return kUnknown;
    switch (p.settlement->band) {
    case SettlementBand::Recovered:
        return kRecovered;
    case SettlementBand::ShortfallCarried:
        return kShortfall;
    case SettlementBand::ExcessUnpaid:
        return kUnpaid;
    case SettlementBand::ExcessCarried:
        return kExcess;
    case SettlementBand::OnTarget:
        return kOnTarget;
    }
    return kUnknown;
}

// Within one risk, the farther from the target the nearer the top.
double urgency(const YearPosition& p) {
    // Without a settlement the urgency is 0, so such lines keep their existing order within their
    // risk.
    if (!p.settlement)
        return 0;
    const double percent = p.settlement->percentOfTarget;
    // The sort is ascending. Below the target the lowest percent comes first, and for the excess
    // bands the sign flip puts the highest percent first. For example, 94% sorts before 95%, and
    // 112% before 105%.
    return p.settlement->band == SettlementBand::ExcessUnpaid ||
                   p.settlement->band == SettlementBand::ExcessCarried
               ? -percent
               : percent;
}

struct Judged {
    PracticeLine line;
    double urgency = 0;
};

QString bandCell(const ForecastInput& in, const YearPosition& p) {
    if (!p.projection)
        return QStringLiteral("no projection yet");
    if (!in.target.known())
        return in.target.kind == TargetOf::Kind::Shared ? QStringLiteral("no target: shared performers")
                                                        : QStringLiteral("no target");
    // This line is reached only with a projection and a known target. percentText prints the share
    // so it never reads across a band edge.
    return QStringLiteral("%1% (%2)")
        .arg(percentText(*p.projection, in.target.udas, in.band), settlementShortText(p.settlement->band));
}

QString paceCell(const YearPosition& p) {
    // The cell is empty when yearPosition gave no pace to the low edge, since that pace needs a
    // known target.
    if (!p.toLow)
        return {};
    if (p.toLow->reached)
        return QStringLiteral("reached");
    if (!p.toLow->perDay)
        return QStringLiteral("no working days left");
    // Shows the UDAs needed per working day to reach the band's low edge, to one decimal.
    return reportLocale().toString(*p.toLow->perDay, 'f', 1);
}

QString targetCell(const TargetOf& t) {
    switch (t.kind) {
    case TargetOf::Kind::Setting:
        return QStringLiteral("%1 (setting)").arg(reportLocale().toString(t.udas));
    case TargetOf::Kind::Allocations:
        return QStringLiteral("%1 (allocations)").arg(reportLocale().toString(t.udas));
    case TargetOf::Kind::Performer:
        // An allocation for a performer who also works on other contracts is set against their
        // claims on all of those contracts, hence the longer label.
        return t.otherContracts.isEmpty()
                   ? QStringLiteral("%1 (allocation)").arg(reportLocale().toString(t.udas))
                   : QStringLiteral("%1 (allocation, all contracts)").arg(reportLocale().toString(t.udas));
    case TargetOf::Kind::Shared:
        return QStringLiteral("not known: %1 also on %2")
            .arg(t.names.join(QStringLiteral(", ")), t.otherContracts.join(QStringLiteral(", ")));
    case TargetOf::Kind::None:
        return QStringLiteral("none set");
    }
    return {};
}

QString moneyCell(const YearPosition& p) {
    if (!p.settlement)
        return {};
    if (p.settlement->band == SettlementBand::OnTarget)
        return QStringLiteral("none");
    // On target shows "none" whether or not a UDA value is set. Otherwise a missing value is named
    // in the cell rather than left blank.
    return p.settlement->money ? moneyText(*p.settlement->money) : QStringLiteral("no UDA value set");
}

QString projectedCell(const std::optional<Projection>& p) {
    return p ? udasText(p->exact()) : QString();
}

} // namespace

QStringList practiceHeader() {
    return {QStringLiteral("Contract"),       QStringLiteral("Performer"),
            QStringLiteral("Delivered"),      QStringLiteral("Projected year end"),
            QStringLiteral("Target"),         QStringLiteral("Band"),
            QStringLiteral("Money at stake"), QStringLiteral("To reach the band, a working day")};
}

QList<PracticeLine> practiceLines(const QStringList& contracts, const QString& yearItem, const QDate& today,
                                  const QList<StaffMember>& staff, const QList<ClaimTotals>& year,
                                  const TrackerSettings& settings) {
    QList<QList<Judged>> groups;
    for (const QString& contract : contracts) {
        // An empty staffId and name give the contract's own forecast.
        const ForecastInput in = forecastInput(yearItem, today, contract, {}, {}, staff, year, settings);
        const YearPosition p = yearPosition(in);
        QList<Judged> group;
        group.append({{contract,
                       {},
                       {contract, QString(), udasText(in.delivered), projectedCell(p.projection),
                        targetCell(in.target), bandCell(in, p), moneyCell(p), paceCell(p)},
                       riskOf(p, in.target)},
                      urgency(p)});
        QList<Judged> performers;
        for (const QString& id : contractPerformers(contract, staff, year)) {
            ForecastInput own = forecastInput(yearItem, today, contract, id, {}, staff, year, settings);
            // This leaves the performer's settlement without money. Their line's money cell is
            // also passed as an empty string.
            own.udaValue.reset(); // the money is the contract's
            const YearPosition mine = yearPosition(own);
            // Looks up the performer's claims on this contract alone, taking the first matching
            // total, or zero when there is none. own.delivered instead counts all their contracts.
            const ExactUdas here = [&] {
                for (const ClaimTotals& t : year)
                    if (t.contract == contract && t.staffId == id)
                        return t.claimed;
                return ExactUdas{};
            }();
            // The Delivered and Projected columns use these contract-only claims, projected with
            // the same calendar. The target, band and pace columns come from the all-contracts
            // position in mine.
            const auto hereProjected = projectYearEnd(yearItem, today, here, own.calendar);
            performers.append({{contract,
                                id,
                                {QString(), own.performer, udasText(here), projectedCell(hereProjected),
                                 targetCell(own.target), bandCell(own, mine), QString(), paceCell(mine)},
                                riskOf(mine, own.target)},
                               urgency(mine)});
        }
        // The sort is stable, so performers with equal risk and urgency keep the order
        // contractPerformers gave them.
        std::stable_sort(performers.begin(), performers.end(), [](const Judged& a, const Judged& b) {
            return std::pair(a.line.risk, a.urgency) < std::pair(b.line.risk, b.urgency);
        });
        group << performers;
        groups << group;
    }
    // Each group starts with its contract line, so first() always exists and groups sort by the
    // contract's risk. The sort is stable, so ties keep the order in which the contracts were
    // passed.
    std::stable_sort(groups.begin(), groups.end(), [](const QList<Judged>& a, const QList<Judged>& b) {
        return std::pair(a.first().line.risk, a.first().urgency) <
               std::pair(b.first().line.risk, b.first().urgency);
    });
    QList<PracticeLine> lines;
    for (const QList<Judged>& group : groups)
        for (const Judged& j : group)
            lines << j.line;
    return lines;
}

} // namespace udatracker
