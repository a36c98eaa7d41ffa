#pragma once

#include "udatracker/app/settings.h"
#include "udatracker/report/chart.h"
#include "udatracker/report/figures.h"
#include "udatracker/report/pace.h"
#include "udatracker/report/targets.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace udatracker {

struct ForecastInput {
    QString yearItem; // the running financial year
    QString contract;
    QString performer; // "All Performers" or a name
    QDate today;
    TargetOf target;
    ExactUdas delivered; // claimed so far this year: the contract's, or the performer's on all contracts
    ExactUdas confirmed;
    ToleranceBand band;
    std::optional<qint64> udaValue; // pence
    WorkingCalendar calendar;
};

// The forecast's input for a contract and, unless staffId is empty, one performer, from the
// staff settings and the year's claims per contract and performer.
ForecastInput forecastInput(const QString& yearItem, const QDate& today, const QString& contract,
                            const QString& staffId, const QString& performerName,
                            const QList<StaffMember>& staff, const QList<ClaimTotals>& year,
                            const TrackerSettings& settings);

// Where a year stands: the projection (rate per working day so far over the year's working
// days), the pace to the band's lower edge and to the target, and the settlement. The panel
// and the practice view both read this.
struct YearPosition {
    int workingDaysGone = 0;
    int workingDaysLeft = 0;
    std::optional<Projection> projection;
    std::optional<PaceNeeded> toLow, toTarget; // with a known target
    std::optional<Settlement> settlement;      // with a known target and a projection
};
YearPosition yearPosition(const ForecastInput& in);

// The running year's forecast, computed once: the panel's lines, the label under the targets
// and the chart's dashed line all show this one projection.
struct YearForecast {
    QList<std::pair<QString, QString>> lines; // (label, text), as the panel shows them and the CSV ends
    std::optional<Projection> projection;     // none outside the year or before its first working day
    TargetOf target;
    ToleranceBand band;
    // The claims the forecast counts are those the chart shows (the contract's, or a performer's
    // who works on this contract only), so the chart can draw its band and projection.
    bool chartScope = true;
    // "Projected year end: 3,702 (98.3% of the contract's target)"; empty without a projection.
    QString projectionLabel() const;
};
YearForecast forecastYear(const ForecastInput& in);

// The panel's lines as a two-column rich text.
QString forecastHtml(const QList<std::pair<QString, QString>>& lines);

// What the year view draws beyond the figures: the band at the shares of the target across
// the whole year (the months to come included) and, for the running year, the projection
// from the last month's claimed total to March. No band without a known target.
YearOutlook yearOutlook(const QList<FiguresRow>& rows, const TargetOf& target, const ToleranceBand& band,
                        const std::optional<Projection>& projection);

// The outlook of a year view: the band of that year's target (none while it is not known, or for
// a performer who also claims on other contracts, whose claims the chart does not all show) and,
// for the running year, the projection.
YearOutlook chartOutlook(const QList<FiguresRow>& rows, const YearForecast& year, bool runningYear);

// The orange line's legend: whose allocations the Part's target sums.
QString targetLineName(const QString& performer);

} // namespace udatracker
