#pragma once

#include <QList>
#include <QScrollArea>
#include <QString>

#include <utility>

class QLabel;

namespace udatracker {

// The pace and forecast panel beside chart and grid: the running year's lines, label and text,
// in a column of fixed width that scrolls only in a window made smaller than the start size.
class ForecastPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit ForecastPanel(QWidget* parent = nullptr);

    void showLines(const QList<std::pair<QString, QString>>& lines);
    void clearLines();

private:
    QLabel* text_;
};

} // namespace udatracker
