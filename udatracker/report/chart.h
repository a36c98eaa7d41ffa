#pragma once

#include "udatracker/report/figures.h"

#include <QChartView>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

class QAreaSeries;
class QLineSeries;

namespace udatracker {

// What the year view adds beyond the figures: the contract's tolerance band as three lines
// across the year and the dashed projection from the last period to the year end.
struct YearOutlook {
    struct Line {
        QString name;
        double udas = 0;
    };
    QList<Line> band;
    std::optional<QPointF> projectionFrom;
    std::optional<QPointF> projectionTo;
    // Labels of the positions after the last period, up to the year end.
    QStringList laterLabels;
};

// The legend texts and colours of the report's series, in the order they are added.
struct SeriesLook {
    const char16_t* name;
    QRgb fill;
    QRgb stroke;
};
inline constexpr SeriesLook kConfirmedLook{u"Confirmed (SCHED)", 0xFF9ACD32, 0xFF008000};
inline constexpr SeriesLook kExpectedLook{u"Expected (DAILYS)", 0xFF0000FF, 0xFF00008B};
inline constexpr SeriesLook kClaimedLook{u"Claimed", 0xFF8B0000, 0xFFFF0000};
inline constexpr SeriesLook kTargetLook{u"Target", 0xFFFFA500, 0xFFFFA500};
inline const QString kProjectionName = QStringLiteral("Projected year end");

// The chart's text alternative, as a screen reader reads it: its title, the periods it spans,
// the running totals it ends on with the target, and where every figure is.
QString chartSummary(const QString& title, const QString& xTitle, const QList<FiguresRow>& rows,
                     const QList<QPointF>& target);

// The UDA chart: the running totals stacked as areas (confirmed, expected, the rest of what
// was claimed) with the target line over them.
class UdaChart : public QChartView {
    Q_OBJECT
public:
    explicit UdaChart(QWidget* parent = nullptr);

    // Removes every series and axis.
    void clearChart();
    // Draws a report: the periods' labels along the bottom, UDAs up the left.
    // The target line's legend names whose allocations it sums.
    void showReport(const QString& title, const QString& xTitle, const QList<FiguresRow>& rows,
                    const QList<QPointF>& target, const QString& targetName,
                    const std::optional<YearOutlook>& outlook);

    // The series drawn, for tests and the export: the three areas in stacking order, then the target.
    QAreaSeries* area(int i) const;
    QLineSeries* targetSeries() const { return target_; }
    // A line of the year outlook by its legend text; null when not drawn.
    QLineSeries* outlookLine(const QString& name) const;
    // The label under each position of the bottom axis, in order.
    const QStringList& xLabels() const { return xLabels_; }

private:
    QList<QAreaSeries*> areas_;
    QLineSeries* target_ = nullptr;
    QStringList xLabels_;
};

} // namespace udatracker
