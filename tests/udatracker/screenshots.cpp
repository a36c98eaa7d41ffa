// Drives the UDA Tracker against the running services and saves what a user sees: the year
// view of the first contract, a month view, the claims of one of its days, the year view of the
// second contract and the practice view. Used by the demo; the settings file and services come
// from outside.
//   udatracker_screenshots OUTPUT_FOLDER [MONTH [TODAY]]
// TODAY (YYYY-MM-DD) fixes the date the program runs on, so that the stand-in's claims fall
// into the running financial year whenever the demo is run.
#include "platform/clock.h"
#include "udatracker/app/mainform.h"
#include "udatracker/app/startup.h"

#include "screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTableView>
#include <QTest>

#include <cstdio>

namespace {

// The chart drops the items of a replaced report with deleteLater, which only the event loop
// carries out; this program drives the window before any loop runs.
bool shoot(QWidget* window, const QString& folder, const QString& name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return saveScreenshot(window, folder, name);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ovUDATracker"));
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: udatracker_screenshots OUTPUT_FOLDER [MONTH [TODAY]]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString month = argc >= 3 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("November");
    if (argc == 4) {
        const QDate today = QDate::fromString(QString::fromLocal8Bit(argv[3]), Qt::ISODate);
        if (!today.isValid()) {
            std::fprintf(stderr, "not a date: %s\n", argv[3]);
            return 2;
        }
        platform::setClock(platform::makeFixedClock(QDateTime(today, QTime(12, 0))));
    }
    QDir().mkpath(folder);
    const auto form = udatracker::startUdaTracker();
    if (!form)
        return 1;
    form->resize(1200, 760);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return 1;
    if (!shoot(form.get(), folder, QStringLiteral("udatracker-year.png")))
        return 1;

    auto* months = form->findChild<QComboBox*>(QStringLiteral("ComboBoxMonth"));
    months->setCurrentIndex(months->findText(month));
    auto* grid = form->findChild<QTableView*>(QStringLiteral("StringGrid1"));
    if (grid->model()->rowCount() == 0) {
        std::fprintf(stderr, "no claims in %s\n", qPrintable(month));
        return 1;
    }
    if (!shoot(form.get(), folder, QStringLiteral("udatracker-month.png")))
        return 1;
    const QPoint day =
        grid->visualRect(grid->model()->index(std::min(4, grid->model()->rowCount() - 1), 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, day);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, day);
    if (!shoot(form.get(), folder, QStringLiteral("udatracker-drilldown.png")))
        return 1;
    form->Button2Click();

    auto* contracts = form->findChild<QComboBox*>(QStringLiteral("ComboBoxContract"));
    if (contracts->count() > 1) {
        months->setCurrentIndex(0);
        contracts->setCurrentIndex(1);
        if (!shoot(form.get(), folder, QStringLiteral("udatracker-second-contract.png")))
            return 1;
    }
    form->ShowPractice();
    if (!shoot(form.get(), folder, QStringLiteral("udatracker-practice.png")))
        return 1;
    // What the demo's log shows of the practice: one line per contract and performer.
    for (const udatracker::PracticeLine& line : form->practiceView()->lines())
        std::printf("%s\n", qPrintable(line.cells.join(QStringLiteral(" | "))));
    return 0;
}
