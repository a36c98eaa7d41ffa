// Drives the Campaign Manager through its main screens against the running services and
// saves what a user sees: the practice dialog, the main window with a campaign selected and
// the results overlay. Used by the demo; the settings file and services come from outside.
//   campaigns_screenshots OUTPUT_FOLDER
#include "campaigns/data/datamodule.h"
#include "campaigns/main/mainform.h"
#include "campaigns/main/startup.h"

#include "screenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <cstdio>

namespace {

void clickRow(QTableView* grid, int row, bool twice) {
    const QModelIndex index = grid->model()->index(row, 0);
    const QPoint at = grid->visualRect(index).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

// The listed campaign with the most mailings, so that the charts have something to show.
int busiestRow(campaigns::TDataModule2& data) {
    int best = 0;
    qint64 most = -1;
    for (int row = 0; row < data.PgTableCampaigns->rowCount(); ++row) {
        const QString id = data.PgTableCampaigns->value(row, QStringLiteral("campaign_id")).text();
        const qint64 count =
            data.PgConnection1
                .query(QStringLiteral("select count(*) from marketing_mailings where campaign_id = ") + id)
                .value(0, 0)
                .integer();
        if (count > most) {
            most = count;
            best = row;
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(campaigns::kApplicationTitle);
    if (argc != 2) {
        std::fprintf(stderr, "usage: campaigns_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const auto program = campaigns::startCampaignManager();
    if (!program)
        return 1;
    campaigns::TForm1& form = *program->form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    auto* practices = form.findChild<QComboBox*>(QStringLiteral("ComboBoxSelectedPractice"));
    if (practices->count() > 1) {
        practices->setCurrentIndex(0);
        if (!saveScreenshot(&form, folder, QStringLiteral("campaigns-practice-dialog.png")))
            return 1;
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button17")), Qt::LeftButton);
    }
    auto* grid = form.findChild<QTableView*>(QStringLiteral("Grid1"));
    if (grid->model()->rowCount() == 0) {
        std::fprintf(stderr, "no campaigns listed\n");
        return 1;
    }
    const int row = busiestRow(*program->data);
    clickRow(grid, row, false);
    if (!saveScreenshot(&form, folder, QStringLiteral("campaigns-main.png")))
        return 1;
    clickRow(grid, row, true);
    return saveScreenshot(&form, folder, QStringLiteral("campaigns-results.png")) ? 0 : 1;
}
