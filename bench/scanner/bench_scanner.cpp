// A 10-page feeder batch at 300 dpi in colour from SANE's test backend, from Scan in the
// scanner's window to the last page stored by the stand-in web server, against the larger of
// two baselines measured in the same run: reading the same 10 pages from the device alone, and
// encoding and posting 10 such pages alone (JPEG encoding plus a raw POST of its bytes, which
// the server stores as it stores an uploaded page). Only overlapping the uploads with the
// reading comes near the larger baseline. Prints the times, the ratio (aim: at most 1.2) and
// the peak memory of the batch against one raw page (aim: about 3: one read, one encoded, one
// sent). Needs SANE_CONFIG_DIR and ORIVEX_WEB_ADDRESS (./dev bench starts both).
#include "tform1.h"

#include "platform/dialogs.h"
#include "platform/sane.h"

#include "timing.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageWriter>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <curl/curl.h>

#include <cstdio>

namespace {

constexpr int kPages = 10;
constexpr int kDpi = 300;
const QString kFeeder = QStringLiteral("Automatic Document Feeder");

// A /proc/self/status value in bytes ("VmRSS", "VmHWM").
qint64 memory(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(QByteArray(field) + ':')))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Lets the peak resident size start again from the current one.
void resetPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Baseline 1: the device alone. Returns the time and one page for baseline 2.
double readAlone(QImage& onePage) {
    const auto sane = platform::SaneLibrary::load();
    if (!sane)
        return -1;
    platform::SaneDevice device(QStringLiteral("test:0"));
    device.apply({.source = kFeeder, .mode = QStringLiteral("Color"), .resolution = kDpi, .skipBlank = {}});
    QElapsedTimer timer;
    timer.start();
    const int pages = platform::scanPages(device, 0,
                                          [&](int, const QImage& page, bool&) {
                                              if (onePage.isNull())
                                                  onePage = page;
                                          },
                                          {});
    const double ms = bench::elapsedMs(timer);
    return pages == kPages ? ms : -1;
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Baseline 2: JPEG encoding and a raw POST of the bytes, page after page.
double encodeAndPostAlone(const QImage& page, const QString& address) {
    CURL* curl = curl_easy_init();
    const QByteArray url = "http://" + address.toUtf8() + "/bench/raw-page";
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (int i = 0; i < kPages && ok; ++i) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        ok = writer.write(page);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, buffer.data().constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(buffer.data().size()));
        const CURLcode result = curl_easy_perform(curl);
        if (result != CURLE_OK) {
            std::fprintf(stderr, "raw POST: %s\n", curl_easy_strerror(result));
            ok = false;
        }
    }
    const double ms = bench::elapsedMs(timer);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return ok ? ms : -1;
}

// The program: Scan in the window, the feeder's pages through SANE, until the last page's
// upload has come back.
double scanInTheWindow(const QString& address, const QTemporaryDir& dir) {
    QFile answers(dir.filePath(QStringLiteral("answers")));
    if (!answers.open(QIODevice::WriteOnly))
        return -1;
    answers.write(QStringLiteral("0\nsource=%1;mode=Color;resolution=%2\n").arg(kFeeder).arg(kDpi).toUtf8());
    answers.close();
    // The dialogs' automation answers the source list and the source's settings.
    qputenv("ORIVEX_DIALOG_LOG", "/dev/stderr");
    qputenv("ORIVEX_DIALOG_ANSWERS", answers.fileName().toUtf8());
    platform::setDialogs(platform::makeScriptedDialogs(QStringLiteral("/dev/stderr"), answers.fileName()));
    scanner::TForm1 form(
        {QStringLiteral("ovScanner"), address, QStringLiteral("bench"), QStringLiteral("http")});
    form.show();
    form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("bench"));
    QElapsedTimer timer;
    timer.start();
    form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
    while (form.pagesInFlight() > 0 && timer.elapsed() < 120'000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return form.pagesInFlight() == 0 ? bench::elapsedMs(timer) : -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString address = qEnvironmentVariable("ORIVEX_WEB_ADDRESS");
    if (address.isEmpty() || qEnvironmentVariableIsEmpty("SANE_CONFIG_DIR")) {
        std::fprintf(stderr, "needs the stand-in web server (ORIVEX_WEB_ADDRESS) and SANE's test backend "
                             "(SANE_CONFIG_DIR): run through ./dev bench\n");
        return 2;
    }
    // Settings and kept pages of this run stay in a folder of its own.
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    curl_global_init(CURL_GLOBAL_DEFAULT);

    QImage page;
    const double reading = readAlone(page);
    if (reading < 0 || page.isNull()) {
        std::fprintf(stderr, "test:0 did not deliver %d feeder pages\n", kPages);
        return 1;
    }
    const qint64 raw = page.sizeInBytes();
    const double sending = encodeAndPostAlone(page, address);
    page = QImage();
    if (sending < 0)
        return 1;

    const qint64 before = memory("VmRSS");
    resetPeak();
    const double ours = scanInTheWindow(address, dir);
    const qint64 peak = memory("VmHWM");
    if (ours < 0) {
        std::fprintf(stderr, "the scan did not finish\n");
        return 1;
    }
    const double baseline = std::max(reading, sending);
    std::printf("%d pages A4 %d dpi colour, %.1f MB raw each\n", kPages, kDpi, raw / 1e6);
    std::printf(
        "Scan to last page stored: %.0f ms; reading alone %.0f ms, encoding and posting alone %.0f ms\n",
        ours, reading, sending);
    std::printf("ratio %.2f (aim: at most 1.2)\n", ours / baseline);
    bench::result("Document Scanner: 10-page feeder batch", ours, baseline);
    std::printf("peak memory of the batch: %.1f MB, %.2f raw pages (aim: about 3)\n", (peak - before) / 1e6,
                static_cast<double>(peak - before) / raw);
    return 0;
}
