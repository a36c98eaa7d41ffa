#pragma once

#include <QChartView>

class QAreaSeries;
class QLineSeries;

namespace campaigns {

// The wizard's potential revenue: a filled line from nothing at no responses to the full
// revenue when every recipient responds.
class RevenueChart : public QChartView {
    Q_OBJECT
public:
    explicit RevenueChart(QWidget* parent = nullptr);
    void clear();
    void showRevenue(int sendTotal, double revenue);
    // The line's points, empty when cleared.
    QLineSeries* line() const { return line_; }
    // The label under the full figure (the recipient count as a whole number).
    QString fullLabel() const { return fullLabel_; }

private:
    QLineSeries* line_ = nullptr;
    QString fullLabel_;
};

} // namespace campaigns
