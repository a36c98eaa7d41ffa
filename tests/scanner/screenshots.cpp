// Drives the Document Scanner against SANE and the web server that the environment names
// and saves what a user sees: the source's dialog while a page is read, the window before
// and after a scan. The source list and the source's settings are answered through the
// dialogs automation (ORIVEX_DIALOG_LOG, ORIVEX_DIALOG_ANSWERS). Used by the demo.
//   scanner_screenshots OUTPUT_FOLDER SERVER PATIENT SCHEME FILENAME
#include "tform1.h"

#include "platform/sane.h"
#include "platform/scandialog.h"

#include "screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdio>

namespace {

// The first device's own dialog, set to choose its source by itself and skip blank pages, caught
// while the first page is handed over.
bool sourceDialog(const QString& folder) {
    const auto sane = platform::SaneLibrary::load();
    const auto devices = sane ? sane->devices() : QList<platform::SaneDeviceInfo>{};
    if (devices.isEmpty()) {
        std::fprintf(stderr, "no SANE device (is SANE_CONFIG_DIR set?)\n");
        return false;
    }
    platform::SaneDevice device(devices.first().name);
    bool saved = false;
    platform::ScanDialog* shown = nullptr;
    platform::ScanDialog dialog(device, 0, devices.first().label, [&](int, const QImage&, bool& cancel) {
        saved = saveScreenshot(shown, folder, QStringLiteral("scanner-source-reading.png"));
        cancel = true;
    });
    shown = &dialog;
    dialog.show();
    if (auto* sources = dialog.findChild<QComboBox*>(QStringLiteral("sourceBox")))
        sources->setCurrentText(platform::kAutomaticSource);
    if (auto* skipBlank = dialog.findChild<QCheckBox*>(QStringLiteral("skipBlankBox")))
        skipBlank->setChecked(true);
    if (!saveScreenshot(&dialog, folder, QStringLiteral("scanner-source-dialog.png")))
        return false;
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("scanButton")), Qt::LeftButton);
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SERVER PATIENT SCHEME FILENAME\n", argv[0]);
        return 2;
    }
    const QStringList args = QApplication::arguments();
    const QString folder = args.at(1);
    if (!sourceDialog(folder))
        return 1;

    scanner::TForm1 form({QStringLiteral("ovScanner"), args.at(2), args.at(3), args.at(4)});
    form.show();
    QTest::keyClicks(form.findChild<QLineEdit*>(QStringLiteral("Edit1")), args.at(5));
    if (!saveScreenshot(&form, folder, QStringLiteral("scanner-window.png")))
        return 1;
    QTest::keyClick(form.findChild<QLineEdit*>(QStringLiteral("Edit1")), Qt::Key_Return);
    // The pages go to the server in the background; the picture shows the end of it.
    if (!QTest::qWaitFor([&] { return form.pagesInFlight() == 0; }, 60'000))
        return 1;
    if (!saveScreenshot(&form, folder, QStringLiteral("scanner-window-done.png")))
        return 1;
    const QString replies = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
    std::printf("status: %s; server replies: %lld\n",
                qPrintable(form.findChild<QLabel*>(QStringLiteral("StatusBar1.Panels[0]"))->text()),
                static_cast<long long>(replies.isEmpty() ? 0 : replies.count(u'\n') + 1));
    return 0;
}
