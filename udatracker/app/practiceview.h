#pragma once

#include "udatracker/report/practice.h"

#include <QByteArray>
#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace udatracker {

// The whole practice at a glance: every contract of the running year with its performers under
// it, most at risk first. An overlay over the report, like the claims of a day.
class PracticeView : public QFrame {
    Q_OBJECT
public:
    explicit PracticeView(QWidget* parent = nullptr);

    void showLines(const QString& title, const QList<PracticeLine>& lines);
    const QList<PracticeLine>& lines() const { return lines_; }
    QTableView* grid() const { return grid_; }
    // The table as shown, as CSV.
    QByteArray csv() const;

Q_SIGNALS:
    // A line was double-clicked (or Return pressed on it): its contract and, on a performer's
    // line, the performer.
    void lineOpened(const QString& contract, const QString& staffId);
    void backRequested();
    void exportRequested();

private:
    QLabel* title_;
    QPushButton* back_;
    QPushButton* export_;
    QTableView* grid_;
    QStandardItemModel* model_;
    QList<PracticeLine> lines_;
};

} // namespace udatracker
