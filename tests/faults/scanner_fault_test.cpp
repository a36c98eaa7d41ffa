// The Document Scanner window with SANE's test device and the stand-in web server, as a user
// drives it: the device reporting each of its errors, and the disk full under the folder where
// pages wait for their upload. Each ends within its bound with the reason shown, and no page is
// sent half made.
#include "faultfigures.h"
#include "simfixture.h"
#include "smallfs.h"
#include "tform1.h"

#include "platform/dialogs.h"
#include "testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kBoundMs = 30000;
const QString kFileHandler = u"/php/documents/file_handler.php"_s;

class ScannerFault : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        ASSERT_FALSE(
            testenv::service("SANE_CONFIG_DIR", "SANE's test backend (tools/services/50-sane.sh)").isEmpty());
        ASSERT_TRUE(work.isValid());
    }
    void TearDown() override {
        qunsetenv("TMPDIR");
        qunsetenv("ORIVEX_DIALOG_LOG");
    }

    // SANE reads a configuration of this test's own: the services' one with these lines added.
    void useSaneConfig(const QByteArray& extraLines) {
        ASSERT_FALSE(testenv::useSaneConfigWith(work.filePath(u"sane"_s), extraLines).isEmpty());
    }

    // Scans from the feeder with the window; returns how long the scan took.
    qint64 scan() {
        const QString answers = work.filePath(u"answers.txt"_s);
        QFile file(answers);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0\nsource=Automatic Document Feeder;mode=Color;resolution=50\n");
        file.close();
        dialogLog = work.filePath(u"dialogs.log"_s);
        qputenv("ORIVEX_DIALOG_LOG", dialogLog.toUtf8());
        platform::setDialogs(platform::makeScriptedDialogs(dialogLog, answers));
        form =
            std::make_unique<scanner::TForm1>(QStringList{u"ovScanner"_s, base.mid(7), u"1234"_s, u"http"_s});
        form->show();
        form->findChild<QLineEdit*>(u"Edit1"_s)->setText(token + u"_fault"_s);
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(form->findChild<QPushButton*>(u"Button1"_s), Qt::LeftButton);
        return timer.elapsed();
    }

    QString messages() const {
        QFile file(dialogLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    // Uploads of this test that reached the server, and whether each was whole.
    QList<QJsonObject> uploads() const {
        return entries([&](const QJsonObject& entry) {
            return entry.value(u"path"_s).toString() == kFileHandler &&
                   QJsonDocument(entry).toJson().contains(token.toUtf8());
        });
    }

    QTemporaryDir work;
    QString dialogLog;
    std::unique_ptr<scanner::TForm1> form;
};

struct DeviceError {
    const char* status;  // the test device's read-status-code
    const char* message; // what the user reads; empty: nothing (the scan simply ends)
};

class ScannerDeviceError : public ScannerFault, public ::testing::WithParamInterface<DeviceError> {};

TEST_P(ScannerDeviceError, IsToldAndNoPageIsSent) {
    if (IsSkipped() || HasFailure())
        return;
    const DeviceError error = GetParam();
    useSaneConfig(QByteArray("read-status-code \"") + error.status + "\"\n");
    const qint64 waited = scan();
    EXPECT_LT(waited, kBoundMs);
    const QString shown = messages();
    EXPECT_EQ(shown, QString::fromUtf8(error.message));
    // No page is made from a read that failed, so none is sent.
    EXPECT_TRUE(uploads().isEmpty());
    faults::recordFigure(u"Scanner: SANE device returns %1"_s.arg(QLatin1String(error.status)),
                         shown.isEmpty() ? u"(none: the scan ends)"_s : shown, waited, false);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStatus, ScannerDeviceError,
    ::testing::Values(DeviceError{"SANE_STATUS_UNSUPPORTED", "Operation not supported"},
                      DeviceError{"SANE_STATUS_CANCELLED", ""},
                      DeviceError{"SANE_STATUS_DEVICE_BUSY", "Device busy"},
                      DeviceError{"SANE_STATUS_INVAL", "Invalid argument"},
                      // The empty page is told; the test device then refuses the next start.
                      DeviceError{"SANE_STATUS_EOF",
                                  "1 page came from the scanner empty and was not sent.\nInvalid argument"},
                      DeviceError{"SANE_STATUS_JAMMED", "Document feeder jammed"},
                      DeviceError{"SANE_STATUS_NO_DOCS", "Document feeder out of documents"},
                      DeviceError{"SANE_STATUS_COVER_OPEN", "Scanner cover is open"},
                      DeviceError{"SANE_STATUS_IO_ERROR", "Error during device I/O"},
                      DeviceError{"SANE_STATUS_NO_MEM", "Out of memory"},
                      DeviceError{"SANE_STATUS_ACCESS_DENIED", "Access to resource has been denied"}),
    [](const auto& info) { return std::string(info.param.status).substr(12); });

TEST_F(ScannerFault, FullPageFolderIsToldAndNoPageIsSent) {
    if (IsSkipped() || HasFailure())
        return;
    faults::SmallFilesystem disk(64);
    ASSERT_TRUE(disk.valid()) << disk.error().toStdString();
    disk.fill();
    qputenv("TMPDIR", disk.path().toUtf8());
    useSaneConfig({});
    QElapsedTimer timer;
    timer.start();
    scan();
    // Pages are saved and sent while the window goes on: the message may come after the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages().isEmpty(); }, kBoundMs));
    const qint64 waited = timer.elapsed();
    const QString shown = messages();
    EXPECT_TRUE(shown.contains(disk.path())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u"No space left on device"_s)) << shown.toStdString();
    EXPECT_TRUE(uploads().isEmpty());
    faults::recordFigure(u"Scanner: disk full under the page folder"_s, shown.section(u'\n', 0, 0), waited,
                         false);
}

} // namespace
