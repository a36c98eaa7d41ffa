#include "udatracker/report/chart.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLineSeries>
#include <QValueAxis>

#include <algorithm>

namespace udatracker {

namespace {

const QColor kBlack(0xFF000000);
constexpr double kSeriesOpacity = 0.5;
constexpr double kTargetWidth = 3;
constexpr double kYHeadroom = 1.05; // the largest value stays 5 % below the top
constexpr qsizetype kMostLabels = 12;

QRgb bandColour(int i) {
    static constexpr QRgb colours[] = {0xFFC62828, 0xFF6A1B9A, 0xFF2E7D32};
    return colours[std::clamp(i, 0, 2)];
}

const QString kNoReport = QStringLiteral("No report is shown.");

} // namespace

QString chartSummary(const QString& title, const QString& xTitle, const QList<FiguresRow>& rows,
                     const QList<QPointF>& target) {
    if (rows.isEmpty())
        return QStringLiteral("%1, by %2: no claims in this range.").arg(title, xTitle);
    const FiguresRow& last = rows.last();
    const qint64 noReply = last.claimedTotal - last.confirmedTotal - last.expectedTotal;
    QString text = QStringLiteral("%1, by %2, %3 to %4. Running totals at %4: claimed %5, confirmed %6, "
                                  "expected %7, no reply %8")
                       .arg(title, xTitle, rows.first().label, last.label)
                       .arg(last.claimedTotal)
                       .arg(last.confirmedTotal)
                       .arg(last.expectedTotal)
                       .arg(noReply);
    if (!target.isEmpty())
        text += QStringLiteral("; target %1").arg(qRound64(target.last().y()));
    return text + QStringLiteral(". The figures of every period are in the grid below the chart.");
}

// The chart goes to the base: a view made without one makes a default chart that setChart()
// would let go of without deleting.
UdaChart::UdaChart(QWidget* parent) : QChartView(new QChart, parent) {
    setObjectName(QStringLiteral("TMSFMXChart1"));
    setRenderHint(QPainter::Antialiasing);
    QChart* c = chart();
    c->setAnimationOptions(QChart::NoAnimation);
    c->setBackgroundBrush(QColor(0xFFFFFFFF));
    c->setBackgroundRoundness(0);
    // Room for the last label at the right end of the bottom axis.
    c->setMargins(QMargins(4, 4, 16, 4));
    c->legend()->setVisible(true);
    // One entry a line at the right: a row along the bottom cuts the names of a year view's
    // eight series short at the widths the window starts with.
    c->legend()->setAlignment(Qt::AlignRight);
    c->setTitleBrush(kBlack);
    QFont font = c->titleFont();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    c->setTitleFont(font);
    // Reached by Tab like the grid; its context menu (the Menu key) saves it as a picture.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("UDA chart"));
    setAccessibleDescription(kNoReport);
}

void UdaChart::clearChart() {
    QChart* c = chart();
    c->removeAllSeries();
    for (QAbstractAxis* axis : c->axes())
        c->removeAxis(axis), delete axis;
    areas_.clear();
    target_ = nullptr;
    xLabels_.clear();
    setAccessibleDescription(kNoReport);
}

QAreaSeries* UdaChart::area(int i) const {
    return i >= 0 && i < areas_.size() ? areas_.at(i) : nullptr;
}

QLineSeries* UdaChart::outlookLine(const QString& name) const {
    for (QAbstractSeries* s : chart()->series())
        if (s->name() == name && s != target_)
            if (auto* line = qobject_cast<QLineSeries*>(s))
                return line;
    return nullptr;
}

void UdaChart::showReport(const QString& title, const QString& xTitle, const QList<FiguresRow>& rows,
                          const QList<QPointF>& target, const QString& targetName,
                          const std::optional<YearOutlook>& outlook) {
    clearChart();
    QChart* c = chart();
    c->setTitle(title);

    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setTitleText(xTitle);
    x->setTitleBrush(kBlack);
    x->setGridLineVisible(true);
    auto* y = new QValueAxis;
    y->setTitleText(QStringLiteral("UDAs"));
    y->setTitleBrush(kBlack);
    y->setLabelFormat(QStringLiteral("%g"));
    y->setGridLineVisible(true);
    y->setMinorGridLineVisible(false);
    c->addAxis(x, Qt::AlignBottom);
    c->addAxis(y, Qt::AlignLeft);

    double top = 0;
    const auto attach = [&](QAbstractSeries* s) {
        c->addSeries(s);
        s->attachAxis(x);
        s->attachAxis(y);
    };
    const auto lineOf = [&](const QList<QPointF>& points) {
        auto* line = new QLineSeries;
        line->append(points);
        for (const QPointF& p : points)
            top = std::max(top, p.y());
        return line;
    };

    const StackedValues values = stackedValues(rows);
    const SeriesLook looks[] = {kConfirmedLook, kExpectedLook, kClaimedLook};
    const QList<double>* own[] = {&values.confirmed, &values.expected, &values.claimed};
    QList<double> base(rows.size(), 0.0);
    QList<QPointF> lowerPoints;
    for (int i = 0; i < 3; ++i) {
        QList<QPointF> upperPoints;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            base[r] += own[i]->at(r);
            upperPoints << QPointF(double(r), base[r]);
        }
        QLineSeries* upper = lineOf(upperPoints);
        QLineSeries* lower = lowerPoints.isEmpty() ? nullptr : lineOf(lowerPoints);
        auto* area = new QAreaSeries(upper, lower);
        // An area does not own its edges; as its children they go when the chart drops it.
        upper->setParent(area);
        if (lower)
            lower->setParent(area);
        area->setName(QString::fromUtf16(looks[i].name));
        area->setColor(QColor::fromRgba(looks[i].fill));
        area->setBorderColor(QColor::fromRgba(looks[i].stroke));
        area->setOpacity(kSeriesOpacity);
        area->setPointsVisible(true);
        area->setPointLabelsVisible(false);
        attach(area);
        areas_ << area;
        lowerPoints = upperPoints;
    }

    target_ = lineOf(target);
    target_->setName(targetName);
    target_->setPen(QPen(QColor::fromRgba(kTargetLook.stroke), kTargetWidth));
    target_->setPointsVisible(true);
    attach(target_);

    for (const FiguresRow& row : rows)
        xLabels_ << row.label;
    if (outlook)
        xLabels_ << outlook->laterLabels;
    const double lastX = std::max<double>(1, double(xLabels_.size() - 1));

    if (outlook) {
        for (int i = 0; i < outlook->band.size(); ++i) {
            const YearOutlook::Line& b = outlook->band.at(i);
            QLineSeries* line = lineOf({QPointF(0, b.udas), QPointF(lastX, b.udas)});
            line->setName(b.name);
            line->setPen(QPen(QColor::fromRgba(bandColour(i)), 1.5, Qt::DotLine));
            attach(line);
        }
        if (outlook->projectionFrom && outlook->projectionTo) {
            QLineSeries* line = lineOf({*outlook->projectionFrom, *outlook->projectionTo});
            line->setName(kProjectionName);
            line->setPen(QPen(QColor::fromRgba(kClaimedLook.stroke), 2, Qt::DashLine));
            attach(line);
        }
    }

    // A month's days do not all fit under the chart beside the panel: a label for every few,
    // counted back from the last, rather than every one cut to "...".
    const qsizetype step = std::max<qsizetype>(1, (xLabels_.size() + kMostLabels - 1) / kMostLabels);
    for (qsizetype i = 0; i < xLabels_.size(); ++i)
        if ((xLabels_.size() - 1 - i) % step == 0)
            x->append(xLabels_.at(i), double(i));
    x->setStartValue(0);
    x->setRange(0, lastX);
    y->setRange(0, top > 0 ? top * kYHeadroom : 1);
    y->applyNiceNumbers();
    setAccessibleDescription(chartSummary(title, xTitle, rows, target));
}

} // namespace udatracker
