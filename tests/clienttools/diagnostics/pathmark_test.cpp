// The settings window marks a program or folder field whose target is missing while the user
// types, and refuses or stores nothing for it.
#include "ui/mainform.h"

#include "settings/settings.h"
#include "ui/pagecontrol.h"

#include "platform/dialogs.h"
#include "platform/printers.h"
#include "platform/processend.h"
#include "platform/userstore.h"

#include "frontdeskprinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;

QByteArray storeBytes() {
    QFile file(platform::defaultStorePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PathMarkTest, AMissingTargetIsFramedAndToldWhileTypingAndNothingIsStored) {
    platform::setPrinters(std::make_unique<FrontDeskPrinters>());
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    QTemporaryDir dir;
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    QDir().mkpath(dir.filePath(u"pdata"_s));
    WriteSetting(u"sirona_images"_s, dir.filePath(u"pdata/sidexis.sdx"_s));
    {
        TForm1 form(QStringList{u"/opt/OVClientTools"_s});
        form.show();
        form.PageControl1->setCurrentWidget(form.TabSheetImaging);
        form.PageControl2->setCurrentWidget(form.findChild<QWidget*>(u"TabSheet24"_s));
        auto* program = form.findChild<QLineEdit*>(u"Edit_sirona_program"_s);
        auto* mailbox = form.findChild<QLineEdit*>(u"Edit_sirona_config"_s);
        ASSERT_TRUE(program && mailbox);
        // The stored mailbox file is to be made in a folder that exists.
        EXPECT_EQ(mailbox->text(), dir.filePath(u"pdata/sidexis.sdx"_s));
        EXPECT_TRUE(mailbox->toolTip().isEmpty());
        EXPECT_TRUE(mailbox->styleSheet().isEmpty());

        const QByteArray stored = storeBytes();
        program->setFocus();
        QTest::keyClicks(program, dir.filePath(u"sidexis/sidexis.exe"_s));
        EXPECT_EQ(program->toolTip(),
                  u"Not found: %1 does not exist; the nearest folder that exists is %2"_s.arg(
                      dir.filePath(u"sidexis/sidexis.exe"_s), dir.path()));
        EXPECT_TRUE(program->styleSheet().contains(u"border"_s));
        EXPECT_EQ(storeBytes(), stored);

        QDir().mkpath(dir.filePath(u"sidexis"_s));
        QFile(dir.filePath(u"sidexis/sidexis.exe"_s)).open(QIODevice::WriteOnly);
        QTest::keyClick(program, Qt::Key_Backspace);
        QTest::keyClicks(program, u"e"_s);
        EXPECT_TRUE(program->toolTip().isEmpty());
        EXPECT_TRUE(program->styleSheet().isEmpty());
        EXPECT_EQ(storeBytes(), stored);
        EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
    }
    platform::setPrinters(nullptr);
    platform::setDialogs(nullptr);
}

// A stored path whose target is already gone when the window opens is marked when its tab is
// shown, and the mark follows the target each time the tab is shown again.
TEST(PathMarkTest, AStoredPathAlreadyMissingIsMarkedWhenItsTabIsShown) {
    platform::setPrinters(std::make_unique<FrontDeskPrinters>());
    platform::setProcessEnd(platform::makeRecordingProcessEnd());
    QTemporaryDir dir;
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    const QString program = dir.filePath(u"sidexis/sidexis.exe"_s);
    WriteSetting(u"sirona_program"_s, program);
    {
        TForm1 form(QStringList{u"/opt/OVClientTools"_s});
        form.show();
        const QByteArray stored = storeBytes();
        auto* edit = form.findChild<QLineEdit*>(u"Edit_sirona_program"_s);
        ASSERT_TRUE(edit);
        form.PageControl1->setCurrentWidget(form.TabSheetImaging);
        auto* sidexis = form.findChild<QWidget*>(u"TabSheet24"_s);
        form.PageControl2->setCurrentWidget(sidexis);
        EXPECT_EQ(edit->text(), program);
        EXPECT_EQ(
            edit->toolTip(),
            u"Not found: %1 does not exist; the nearest folder that exists is %2"_s.arg(program, dir.path()));
        EXPECT_TRUE(edit->styleSheet().contains(u"border"_s));

        // The share comes back while the window is open; the tab shown again is no longer marked.
        QDir().mkpath(dir.filePath(u"sidexis"_s));
        QFile(program).open(QIODevice::WriteOnly);
        form.PageControl2->setCurrentIndex(form.PageControl2->currentIndex() == 0 ? 1 : 0);
        form.PageControl2->setCurrentWidget(sidexis);
        EXPECT_TRUE(edit->toolTip().isEmpty()) << edit->toolTip().toStdString();
        EXPECT_TRUE(edit->styleSheet().isEmpty());
        EXPECT_EQ(storeBytes(), stored);
        EXPECT_FALSE(QFile::exists(dir.filePath(u"dialogs.log"_s)));
    }
    platform::setPrinters(nullptr);
    platform::setDialogs(nullptr);
}

} // namespace
} // namespace clienttools
