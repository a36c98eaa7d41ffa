/*
 * Sets up the Campaign Manager for window tests and drives it as a user would. SetUp fixes the
 * locale and hands each platform setter a replacement: scripted dialogs that log every box to
 * dialogs.log in the home folder, a recording process end, a fake HTTP client and a recording URL
 * opener. It keeps raw pointers to the last two and makes a scratch database. start seeds that
 * database, writes the settings and starts the program. Every later helper finds controls on the
 * program's main form by object name, so start must have succeeded first.
 */
#include "windowfixture.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/main/mainform.h"
#include "platform/dialogs.h"
#include "platform/processend.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTableView>
#include <QTest>

void CampaignWindowTest::SetUp() {
    // UK English keeps money and number texts such as £87.50 and 1,000 the same whatever the
    // machine's own locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    dialogLog = QDir::homePath() + QStringLiteral("/dialogs.log");
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, QString()));
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    auto fakeHttp = std::make_unique<platform::FakeHttp>();
    http = fakeHttp.get();
    platform::setHttpClientFactory(std::move(fakeHttp));
    auto opener = std::make_unique<platform::RecordingUrlOpener>();
    urls = opener.get();
    platform::setUrlOpener(std::move(opener));
    db = std::make_unique<ScratchDatabase>();
}

void CampaignWindowTest::TearDown() {
    program.reset();
    db.reset();
}

bool CampaignWindowTest::start(int practices, const QString& moreSettings) {
    if (!db->ready())
        return false;
    seedCampaigns(*db, practices);
    writeSettingsFile(settingsFor(*db) + moreSettings);
    program = campaigns::startCampaignManager();
    if (!program)
        return false;
    program->form->show();
    // A window that never shows fails the test through EXPECT_TRUE, yet start still returns true.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(program->form.get()));
    return true;
}

QStringList CampaignWindowTest::dialogLines() const {
    QFile file(dialogLog);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A log that cannot be opened gives no lines, and blank lines are dropped.
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool CampaignWindowTest::ended() const {
    return platform::processEnd().ended();
}

void CampaignWindowTest::clickCell(const char* grid, int row, int column, bool twice) {
    auto* view = find<QTableView>(grid);
    const QModelIndex index = view->model()->index(row, column);
    // Scrolling first puts the cell inside the viewport. The press and release go to the viewport,
    // not the view, at the cell's centre. With twice set, a double-click follows the single click.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void CampaignWindowTest::click(const char* button) {
    QTest::mouseClick(find<QAbstractButton>(button), Qt::LeftButton);
}

int CampaignWindowTest::gridRows(const char* grid) const {
    return find<QTableView>(grid)->model()->rowCount();
}

QString CampaignWindowTest::gridText(const char* grid, int row, int column) const {
    const QAbstractItemModel* model = find<QTableView>(grid)->model();
    return model->data(model->index(row, column)).toString();
}

int CampaignWindowTest::rowOfCampaign(const QString& name) const {
    // gridRows is read again on each pass. The first row whose first column equals the name wins,
    // and -1 means none matched.
    for (int row = 0; row < gridRows("Grid1"); ++row)
        if (gridText("Grid1", row, 0) == name)
            return row;
    return -1;
}

QString CampaignWindowTest::highlightedCampaign() const {
    const int row = find<QTableView>("Grid1")->currentIndex().row();
    // An invalid current index has row -1, which gives an empty name instead of reading a row.
    return row < 0 ? QString() : gridText("Grid1", row, 0);
}

QWidget* CampaignWindowTest::focused() const {
    return program->form->focusWidget();
}

void CampaignWindowTest::press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* target = focused();
    EXPECT_TRUE(target) << "nothing has the focus";
    if (target)
        QTest::keyClick(target, key, modifiers);
}
