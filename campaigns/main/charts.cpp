#include "campaigns/main/charts.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QGridLayout>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QValueAxis>

namespace campaigns {

namespace {

// A series or slice: legend text and fill.
struct SeriesLook {
    const char16_t* name;
    QRgb fill;
};
constexpr SeriesLook kSentFormatSeries[] = {
    {u"Pending", 0xFF0053A6}, {u"Read", 0xFF20CA02}, {u"Failed", 0xFFDE5D5D}};
const QStringList kMethodLabels = {QStringLiteral("Email"), QStringLiteral("SMS"), QStringLiteral("Postal")};

constexpr SeriesLook kDeliverySlices[] = {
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

// The given axis along the bottom, whole numbers up the left, both titled; returns the value axis.
QValueAxis* addAxes(QChart* chart, const QList<QAbstractSeries*>& series, QAbstractAxis* x,
                    const QString& xTitle, const QString& yTitle) {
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
    return y;
}

// A legend of swatches and names in one top corner of a chart view, in a column of its own
// beside the plot; the chart's own legend is hidden.
class CornerLegend : public QWidget {
public:
    template <std::size_t N>
    CornerLegend(QChartView* view, QChart* chart, Qt::Alignment side, const SeriesLook (&entries)[N])
        : QWidget(view), side_(side) {
        setObjectName(QStringLiteral("Legend"));
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(6, 0, 6, 0);
        layout->setHorizontalSpacing(6);
        layout->setVerticalSpacing(4);
        for (int row = 0; row < int(N); ++row) {
            auto* swatch = new QLabel(this);
            swatch->setFixedSize(10, 10);
            swatch->setStyleSheet(
                QStringLiteral("background: %1;").arg(QColor::fromRgba(entries[row].fill).name()));
            layout->addWidget(swatch, row, 0);
            layout->addWidget(new QLabel(QString::fromUtf16(entries[row].name), this), row, 1);
        }
        adjustSize();
        chart->legend()->hide();
        QMargins margins = chart->margins();
        if (side == Qt::AlignRight)
            margins.setRight(margins.right() + width());
        else
            margins.setLeft(margins.left() + width());
        chart->setMargins(margins);
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            const auto* view = static_cast<QWidget*>(watched);
            move(side_ == Qt::AlignRight ? view->width() - width() - 4 : 4, 34);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    Qt::Alignment side_;
};

// A screen reader reads the chart's title as its name and the figures it shows as its
// description; Tab stops on it so that both are read out.
void prepareView(QChartView* view, const QString& objectName, const QString& title) {
    view->setObjectName(objectName);
    view->setAccessibleName(title);
    view->setFocusPolicy(Qt::TabFocus);
    view->setRenderHint(QPainter::Antialiasing);
    view->setInteractive(false);
    view->setRubberBand(QChartView::NoRubberBand);
}

} // namespace

// The chart goes to the base: a view made without one makes a default chart that setChart()
// would let go of without deleting.
SentFormatChart::SentFormatChart(QWidget* parent)
    : QChartView(newChart(QStringLiteral("Sent by Format")), parent) {
    prepareView(this, QStringLiteral("TMSFMXChartSentFormat"), chart()->title());
    QChart* chart = this->chart();
    auto* series = new QStackedBarSeries(chart);
    for (const SeriesLook& look : kSentFormatSeries) {
        auto* set = new QBarSet(QString::fromUtf16(look.name), series);
        set->setColor(QColor::fromRgba(look.fill));
        set->setBorderColor(QColor::fromRgba(look.fill));
        series->append(set);
        sets_.append(set);
    }
    chart->addSeries(series);
    xAxis_ = new QBarCategoryAxis(chart);
    xAxis_->setCategories(kMethodLabels);
    yAxis_ = addAxes(chart, {series}, xAxis_, QStringLiteral("Method Sent"), QStringLiteral("Number Sent"));
    new CornerLegend(this, chart, Qt::AlignRight, kSentFormatSeries);
}

void SentFormatChart::showCounters(const MailingCounters& c) {
    using M = MailingCounters;
    yMaximum_ = c.barChartMaximum();
    const QList<QList<int>> values = {
        {c.at(M::Email, M::Sent), c.at(M::Sms, M::Sent), c.at(M::Postal, M::Sent)},
        {c.at(M::Email, M::Read), c.at(M::Sms, M::Read)},
        {c.at(M::Email, M::Bounced), c.at(M::Sms, M::Bounced)},
    };
    QStringList figures(kMethodLabels.size());
    for (qsizetype i = 0; i < sets_.size(); ++i) {
        QBarSet* set = sets_.at(i);
        set->remove(0, set->count());
        for (qsizetype m = 0; m < values.at(i).size(); ++m) {
            set->append(values.at(i).at(m));
            figures[m] += (i == 0 ? QStringLiteral(": ") : QStringLiteral(", ")) +
                          QString::number(values.at(i).at(m)) + u' ' + set->label().toLower();
        }
    }
    for (qsizetype m = 0; m < figures.size(); ++m)
        figures[m].prepend(kMethodLabels.at(m));
    setAccessibleDescription(figures.join(QStringLiteral("; ")));
    // An empty campaign still needs a range to draw its zero bars on.
    const double top = yMaximum_ > 0 ? yMaximum_ : 1;
    setWholeNumberTicks(yAxis_, top);
    yAxis_->setRange(0, top);
}

DeliveryChart::DeliveryChart(QWidget* parent)
    : QChartView(newChart(QStringLiteral("Delivery Statistics")), parent) {
    prepareView(this, QStringLiteral("TMSFMXChartDeliveryStatus"), chart()->title());
    QChart* chart = this->chart();
    chart->setTitle(QString()); // the title is kept only as the chart's name
    chart->setObjectName(QStringLiteral("Delivery Statistics"));
    series_ = new QPieSeries(chart);
    series_->setName(QStringLiteral("Status"));
    // The legend takes part of a narrow view; the pie fills what is left.
    series_->setPieSize(0.95);
    chart->addSeries(series_);
    // The series' own legend: the slice names at the top left.
    new CornerLegend(this, chart, Qt::AlignLeft, kDeliverySlices);
}

void DeliveryChart::clear() {
    series_->clear();
    setAccessibleDescription(QStringLiteral("No mailings"));
}

void DeliveryChart::showTotals(int pending, int failed, int delivered) {
    const int totals[] = {pending, failed, delivered};
    QStringList figures;
    for (int i = 0; i < 3; ++i) {
        figures.append(QString::fromUtf16(kDeliverySlices[i].name) + u' ' + QString::number(totals[i]));
        QPieSlice* slice = series_->append(QString::fromUtf16(kDeliverySlices[i].name), totals[i]);
        slice->setColor(QColor::fromRgba(kDeliverySlices[i].fill));
        slice->setBorderColor(Qt::white);
    }
    setAccessibleDescription(figures.join(QStringLiteral(", ")));
}

ActionsChart::ActionsChart(QWidget* parent)
    : QChartView(newChart(QStringLiteral("Messages Actioned")), parent) {
    prepareView(this, QStringLiteral("TMSFMXChartActions"), chart()->title());
    QChart* chart = this->chart();
    emailOpened_ = new QLineSeries(chart);
    emailOpened_->setName(QStringLiteral("Email Opened"));
    emailOpened_->setPen(QPen(QColor::fromRgba(kEmailOpenedLine), 2));
    emailOpened_->setBrush(QColor::fromRgba(kEmailOpenedFill));
    marker_ = pointMarker(QColor::fromRgba(kEmailOpenedFill), QColor::fromRgba(kEmailOpenedLine));
    emailOpened_->setLightMarker(marker_);
    emailOpened_->setMarkerSize(9);
    smsLink_ = new QLineSeries(chart);
    smsLink_->setName(QStringLiteral("SMS Link"));
    chart->addSeries(emailOpened_);
    chart->addSeries(smsLink_);
    xAxis_ = new QCategoryAxis(chart);
    xAxis_->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    yAxis_ = addAxes(chart, {emailOpened_, smsLink_}, xAxis_, QStringLiteral("Date Actioned"),
                     QStringLiteral("Number of Actions"));
    chart->legend()->setAlignment(Qt::AlignTop);
    // Room on the right for the half of the last day's label that lies past the plot.
    chart->setMargins(chart->margins() + QMargins(0, 0, 20, 0));
    showActions({});
}

void ActionsChart::showActions(const QList<std::pair<QString, int>>& points) {
    emailOpened_->clear();
    smsLink_->clear();
    // The statement groups by the label, so every label comes once.
    labels_.clear();
    QList<QPointF> xy;
    int highest = 0;
    QStringList figures;
    for (const auto& [label, count] : points) {
        figures.append(label + u' ' + QString::number(count));
        xy.append(QPointF(static_cast<double>(labels_.size()), count));
        labels_.append(label);
        highest = std::max(highest, count);
    }
    // A range of many days shows a few of its labels (fewer when they carry the year) and no
    // markers, so that both stay readable.
    for (const QString& label : xAxis_->categoriesLabels())
        xAxis_->remove(label);
    const qsizetype shown = labels_.value(0).size() > 6 ? 6 : 8;
    const qsizetype step = std::max<qsizetype>(1, (labels_.size() + shown - 1) / shown);
    for (qsizetype i = 0; i < labels_.size(); i += step)
        xAxis_->append(labels_.at(i), static_cast<double>(i));
    // An axis without any label loses its place in the layout (its title drifts off the chart).
    if (labels_.isEmpty())
        xAxis_->append(QStringLiteral(" "), 0);
    xAxis_->setRange(0, std::max<double>(1, static_cast<double>(labels_.size() - 1)));
    emailOpened_->setLightMarker(labels_.size() <= 45 ? marker_ : QImage());
    emailOpened_->replace(xy);
    setAccessibleDescription(figures.isEmpty() ? QStringLiteral("No emails opened")
                                               : emailOpened_->name() + QStringLiteral(" per day: ") +
                                                     figures.join(QStringLiteral(", ")));
    const double top = std::max(1, highest);
    setWholeNumberTicks(yAxis_, top);
    yAxis_->setRange(0, top);
}

} // namespace campaigns
