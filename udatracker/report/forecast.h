#pragma once

#include "udatracker/app/settings.h"
#include "udatracker/report/chart.h"
#include "udatracker/report/figures.h"
#include "udatracker/report/pace.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace udatracker {

// The target a forecast is measured against, and where it comes from (the panel says so).
// The band and the money are the contract's, so with all performers it is the allocations of
// those who claim on the contract, not of every staff member as the target labels have it.
struct ForecastTarget {
    qint64 udas = 0;
    QString source;
};
// The chosen performer's own allocation.
ForecastTarget performerTarget(qint64 allocation, const QString& performer);
// The contract's target as the settings file gives it.
ForecastTarget settingsTarget(qint64 udas, const QString& contract);
// The allocations of the performers who claimed on the contract in the year.
ForecastTarget allocationsTarget(qint64 udas, int performers, const QString& contract,
                                 const QString& yearItem);

struct ForecastInput {
    QString yearItem; // the running financial year
    QString contract;
    QString performer; // "All Performers" or a name
    QDate today;
    ForecastTarget target;
    ExactUdas delivered; // claimed so far this year
    ExactUdas confirmed;
    ToleranceBand band;
    std::optional<double> udaValue;
    int workingDays = 0;
};

// The running year's forecast, computed once: the panel's lines, the label under the targets
// and the chart's dashed line all show this one projection.
struct YearForecast {
    QList<std::pair<QString, QString>> lines; // (label, text), as the panel shows them and the CSV ends
    std::optional<Projection> projection;     // none outside the year (never, for the running year)
    qint64 target = 0;
    ToleranceBand band;
    // "Projected year end: 3,702 (98.3% of target)"; empty without a projection.
    QString projectionLabel() const;
};
YearForecast forecastYear(const ForecastInput& in);

// The panel's lines as a two-column rich text.
QString forecastHtml(const QList<std::pair<QString, QString>>& lines);

// What the year view draws beyond the figures: the band at the shares of the target across
// the whole year (the months to come included) and, for the running year, the projection
// from the last month's claimed total to March.
YearOutlook yearOutlook(const QList<FiguresRow>& rows, qint64 target, const ToleranceBand& band,
                        const std::optional<Projection>& projection);

} // namespace udatracker
