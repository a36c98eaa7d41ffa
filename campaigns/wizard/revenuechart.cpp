#include "campaigns/wizard/revenuechart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>

#include <algorithm>

namespace campaigns {

namespace {
constexpr QRgb kRevenueFill = 0xFF6495ED;
}

// The chart goes to the base: a view made without one makes a default chart that setChart()
// would let go of without deleting.
RevenueChart::RevenueChart(QWidget* parent) : QChartView(new QChart, parent) {
    setObjectName(QStringLiteral("TMSFMXChartPotential"));
    QChart* chart = this->chart();
    chart->setTitle(QStringLiteral("Potential Revenue"));
    QFont font = chart->titleFont();
    font.setBold(true);
    chart->setTitleFont(font);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->legend()->hide();
    setRenderHint(QPainter::Antialiasing);
    // No interaction: no rubber band, no dragging.
    setRubberBand(QChartView::NoRubberBand);
    setInteractive(false);
    // Read out by a screen reader: the title, and the figures as the description.
    setAccessibleName(chart->title());
    setFocusPolicy(Qt::TabFocus);
    clear();
}

void RevenueChart::clear() {
    chart()->removeAllSeries();
    // The chart deletes the series it removes, but only lets go of the axes.
    for (QAbstractAxis* axis : chart()->axes()) {
        chart()->removeAxis(axis);
        delete axis;
    }
    line_ = nullptr;
    fullLabel_.clear();
    setAccessibleDescription(QStringLiteral("No recipients counted yet"));
}

void RevenueChart::showRevenue(int sendTotal, double revenue) {
    setUpdatesEnabled(false);
    clear();
    line_ = new QLineSeries;
    line_->append(0, 0);
    line_->append(sendTotal, revenue);
    auto* area = new QAreaSeries(line_);
    line_->setParent(area);
    area->setColor(QColor::fromRgba(kRevenueFill));
    QPen pen(QColor::fromRgba(kRevenueFill).darker(120));
    pen.setWidth(3);
    area->setPen(pen);
    chart()->addSeries(area);
    chart()->setPlotAreaBackgroundVisible(false);

    fullLabel_ = QString::number(sendTotal);
    auto* x = new QCategoryAxis;
    x->setTitleText(QStringLiteral("Responses"));
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setRange(0, std::max(sendTotal, 1));
    x->append(fullLabel_, std::max(sendTotal, 1));
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("Revenue"));
    y->setRange(0, revenue > 0 ? revenue : 1);
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart()->addAxis(x, Qt::AlignBottom);
    chart()->addAxis(y, Qt::AlignLeft);
    area->attachAxis(x);
    area->attachAxis(y);
    setAccessibleDescription(QStringLiteral("From 0 at no responses to %1 when all %2 recipients respond")
                                 .arg(QLocale().toString(revenue, 'f', 2), fullLabel_));
    setUpdatesEnabled(true);
}

} // namespace campaigns
