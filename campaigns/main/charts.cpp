#include "campaigns/main/charts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>

#include <tuple>

namespace campaigns {

namespace {

// Series of the sent-by-format chart: legend text and fill.
struct BarSeriesLook {
    const char16_t* name;
    QRgb fill;
};
constexpr BarSeriesLook kSentFormatSeries[] = {
    {u"Pending", 0xFF0053A6}, {u"Read", 0xFF20CA02}, {u"Failed", 0xFFDE5D5D}};
const QStringList kMethodLabels = {QStringLiteral("Email"), QStringLiteral("SMS"), QStringLiteral("Postal")};

struct SliceLook {
    const char16_t* name;
    QRgb fill;
};
constexpr SliceLook kDeliverySlices[] = {
    {u"Pending", 0xFF2D4DAA}, {u"Failed", 0xFFEF2B2B}, {u"Delivered", 0xFF18B348}};

constexpr QRgb kEmailOpenedFill = 0xFF2187EC;
constexpr QRgb kEmailOpenedLine = 0xFF26B1E8;

QChart* newChart(const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    QFont font = chart->titleFont();
    font.setBold(true);
    chart->setTitleFont(font);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    return chart;
}

// Whole-number ticks at a readable spacing for a range from 0 to max.
void setWholeNumberTicks(QValueAxis* axis, double max) {
    axis->setLabelFormat(QStringLiteral("%.0f"));
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    // 1, 2, 5, 10, 20, 50, ...: the first that gives at most six intervals.
    double step = 1;
    for (int i = 0; max / step > 6; ++i)
        step *= i % 3 == 1 ? 2.5 : 2;
    axis->setTickInterval(step);
}

// A marker image, so that the points are filled with their own colour whatever the line's.
QImage pointMarker(QColor fill, QColor line) {
    QImage image(9, 9, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0.5, 0.5, 8, 8));
    return image;
}

// Categories along the bottom, whole numbers up the left, both titled; returns the two axes.
std::pair<QBarCategoryAxis*, QValueAxis*> addAxes(QChart* chart, const QList<QAbstractSeries*>& series,
                                                  const QString& xTitle, const QString& yTitle) {
    auto* x = new QBarCategoryAxis(chart);
    x->setTitleText(xTitle);
    auto* y = new QValueAxis(chart);
    y->setTitleText(yTitle);
    setWholeNumberTicks(y, 1);
    y->setRange(0, 1);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* s : series) {
        s->attachAxis(x);
        s->attachAxis(y);
    }
    return {x, y};
}

void prepareView(QChartView* view, const QString& objectName) {
    view->setObjectName(objectName);
    view->setRenderHint(QPainter::Antialiasing);
    view->setInteractive(false);
    view->setRubberBand(QChartView::NoRubberBand);
}

} // namespace

SentFormatChart::SentFormatChart(QWidget* parent) : QChartView(parent) {
    prepareView(this, QStringLiteral("TMSFMXChartSentFormat"));
    QChart* chart = newChart(QStringLiteral("Sent by Format"));
    auto* series = new QStackedBarSeries(chart);
    for (const BarSeriesLook& look : kSentFormatSeries) {
        auto* set = new QBarSet(QString::fromUtf16(look.name), series);
        set->setColor(QColor::fromRgba(look.fill));
        set->setBorderColor(QColor::fromRgba(look.fill));
        series->append(set);
        sets_.append(set);
    }
    chart->addSeries(series);
    std::tie(xAxis_, yAxis_) = addAxes(chart, {series}, QStringLiteral("Method Sent"), QStringLiteral("Number Sent"));
    chart->legend()->setAlignment(Qt::AlignTop);
    setChart(chart);
}

void SentFormatChart::showCounters(const MailingCounters& c) {
    using M = MailingCounters;
    yMaximum_ = c.barChartMaximum();
    const QList<QList<int>> values = {
        {c.at(M::Email, M::Sent), c.at(M::Sms, M::Sent), c.at(M::Postal, M::Sent)},
        {c.at(M::Email, M::Read), c.at(M::Sms, M::Read)},
        {c.at(M::Email, M::Bounced), c.at(M::Sms, M::Bounced)},
    };
    for (qsizetype i = 0; i < sets_.size(); ++i) {
        QBarSet* set = sets_.at(i);
        set->remove(0, set->count());
        for (const int v : values.at(i))
            set->append(v);
    }
    if (xAxis_->categories() != kMethodLabels)
        xAxis_->setCategories(kMethodLabels);
    // An empty campaign still needs a range to draw its zero bars on.
    const double top = yMaximum_ > 0 ? yMaximum_ : 1;
    setWholeNumberTicks(yAxis_, top);
    yAxis_->setRange(0, top);
}

DeliveryChart::DeliveryChart(QWidget* parent) : QChartView(parent) {
    prepareView(this, QStringLiteral("TMSFMXChartDeliveryStatus"));
    QChart* chart = newChart(QStringLiteral("Delivery Statistics"));
    chart->setTitle(QString()); // the title is kept only as the chart's name
    chart->setObjectName(QStringLiteral("Delivery Statistics"));
    series_ = new QPieSeries(chart);
    series_->setName(QStringLiteral("Status"));
    chart->addSeries(series_);
    // The series' own legend: the slice names at the top left.
    chart->legend()->setAlignment(Qt::AlignLeft);
    chart->legend()->setMarkerShape(QLegend::MarkerShapeCircle);
    setChart(chart);
}

void DeliveryChart::clear() { series_->clear(); }

void DeliveryChart::showTotals(int pending, int failed, int delivered) {
    const int totals[] = {pending, failed, delivered};
    for (int i = 0; i < 3; ++i) {
        QPieSlice* slice = series_->append(QString::fromUtf16(kDeliverySlices[i].name), totals[i]);
        slice->setColor(QColor::fromRgba(kDeliverySlices[i].fill));
        slice->setBorderColor(Qt::white);
    }
}

ActionsChart::ActionsChart(QWidget* parent) : QChartView(parent) {
    prepareView(this, QStringLiteral("TMSFMXChartActions"));
    QChart* chart = newChart(QStringLiteral("Messages Actioned"));
    emailOpened_ = new QLineSeries(chart);
    emailOpened_->setName(QStringLiteral("Email Opened"));
    emailOpened_->setPen(QPen(QColor::fromRgba(kEmailOpenedLine), 2));
    emailOpened_->setBrush(QColor::fromRgba(kEmailOpenedFill));
    emailOpened_->setLightMarker(pointMarker(QColor::fromRgba(kEmailOpenedFill), QColor::fromRgba(kEmailOpenedLine)));
    emailOpened_->setMarkerSize(9);
    smsLink_ = new QLineSeries(chart);
    smsLink_->setName(QStringLiteral("SMS Link"));
    chart->addSeries(emailOpened_);
    chart->addSeries(smsLink_);
    std::tie(xAxis_, yAxis_) = addAxes(chart, {emailOpened_, smsLink_}, QStringLiteral("Date Actioned"),
                                       QStringLiteral("Number of Actions"));
    chart->legend()->setAlignment(Qt::AlignTop);
    setChart(chart);
}

void ActionsChart::showActions(const QList<std::pair<QString, int>>& points) {
    emailOpened_->clear();
    smsLink_->clear();
    // The statement groups by the label, so every label comes once.
    QStringList labels;
    QList<QPointF> xy;
    int highest = 0;
    for (const auto& [label, count] : points) {
        xy.append(QPointF(static_cast<double>(labels.size()), count));
        labels.append(label);
        highest = std::max(highest, count);
    }
    xAxis_->setCategories(labels);
    emailOpened_->replace(xy);
    const double top = std::max(1, highest);
    setWholeNumberTicks(yAxis_, top);
    yAxis_->setRange(0, top);
}

QStringList ActionsChart::labels() const { return xAxis_->categories(); }

} // namespace campaigns
