/*
 * Shows the forecast lines as rich text in one label. The label sits inside a fixed-width scroll
 * area that scrolls only vertically.
 */
#include "udatracker/app/forecastpanel.h"

#include "udatracker/report/forecast.h"

#include <QLabel>
#include <QScrollBar>

namespace udatracker {

namespace {

constexpr int kForecastWidth = 340;

} // namespace

ForecastPanel::ForecastPanel(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("ScrollForecast"));
    text_ = new QLabel;
    text_->setObjectName(QStringLiteral("PanelForecast"));
    text_->setTextFormat(Qt::RichText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setFixedWidth(kForecastWidth);
    text_->setStyleSheet(QStringLiteral("background: white; padding: 4px;"));
    setWidget(text_);
    setWidgetResizable(false);
    // The width is the label's plus a vertical scroll bar and both frame edges, so a scroll bar
    // never covers the text.
    setFixedWidth(kForecastWidth + verticalScrollBar()->sizeHint().width() + 2 * frameWidth());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: white; }"));
    setAccessibleName(QStringLiteral("Pace and forecast"));
}

void ForecastPanel::showLines(const QList<std::pair<QString, QString>>& lines) {
    text_->setText(forecastHtml(lines));
    // The area does not resize its widget, so the label has to fit its new height here, or the
    // scroll range keeps the old one.
    text_->adjustSize();
}

void ForecastPanel::clearLines() {
    text_->clear();
}

} // namespace udatracker
