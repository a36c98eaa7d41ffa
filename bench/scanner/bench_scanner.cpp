// A 300 dpi A4 colour page from SANE's test backend, encoded and uploaded to the stand-in web
// server as the scanner does it (page file, five-part form, streamed from the file), against
// the JPEG encoding alone plus a raw POST of the same bytes on the same loopback, which the
// server stores as it stores an uploaded page (so both sides include the same server work),
// median of five rounds each. Prints both times, their ratio (aim: at most 1.2) and the peak memory of
// the page's handling against the page's raw size (aim: about 2). Needs SANE_CONFIG_DIR and
// ORIVEX_WEB_ADDRESS (./dev bench starts both).
#include "pageupload.h"

#include "platform/dialogs.h"
#include "platform/sane.h"

#include "timing.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>

#include <curl/curl.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRounds = 5;

double timeMs(const std::function<bool()>& work) {
    QElapsedTimer timer;
    timer.start();
    if (!work())
        return -1;
    return bench::elapsedMs(timer);
}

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

std::optional<QImage> scanPage() {
    const auto sane = platform::SaneLibrary::load();
    if (!sane)
        return std::nullopt;
    platform::SaneDevice device(QStringLiteral("test:0"));
    device.apply({.source = QStringLiteral("Flatbed"), .mode = QStringLiteral("Color"), .resolution = 300});
    auto page = device.readPage({});
    device.endScan();
    return page;
}

QByteArray encode(const QImage& page) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.write(page);
    return buffer.data();
}

size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

bool rawPost(CURL* curl, const QByteArray& url, const QByteArray& bytes) {
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bytes.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    // No wait for "100 Continue": the plainest way to send the bytes.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode result = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    if (result != CURLE_OK)
        std::fprintf(stderr, "raw POST: %s\n", curl_easy_strerror(result));
    return result == CURLE_OK;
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
    // An error status would otherwise wait for a person.
    platform::setDialogs(platform::makeScriptedDialogs(QStringLiteral("/dev/stderr"), {}));

    const qint64 before = memory("VmRSS");
    const auto page = scanPage();
    if (!page || page->isNull()) {
        std::fprintf(stderr, "no page from test:0\n");
        return 1;
    }
    const qint64 raw = page->sizeInBytes();

    scanner::PageUploader uploader({address, QStringLiteral("bench"), QStringLiteral("http")});
    const scanner::PageUploader::View view{[](const QString&) {}, [](const QByteArray&) {}};
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();
    const QByteArray rawUrl = "http://" + address.toUtf8() + "/bench/raw-page";

    std::vector<double> full, encoding, posting;
    QByteArray jpeg;
    qint64 peak = 0;
    for (int round = 0; round < kRounds; ++round) {
        resetPeak();
        full.push_back(timeMs([&] {
            uploader.upload(*page, round + 1, QStringLiteral("bench"), view);
            return true;
        }));
        peak = std::max(peak, memory("VmHWM"));
        encoding.push_back(timeMs([&] {
            jpeg = encode(*page);
            return !jpeg.isEmpty();
        }));
        posting.push_back(timeMs([&] { return rawPost(curl, rawUrl, jpeg); }));
    }
    curl_easy_cleanup(curl);
    if (std::min({*std::min_element(full.begin(), full.end()),
                  *std::min_element(encoding.begin(), encoding.end()),
                  *std::min_element(posting.begin(), posting.end())}) < 0)
        return 1;

    const double ours = bench::median(full);
    const double baseline = bench::median(encoding) + bench::median(posting);
    std::printf("page %dx%d colour, %.1f MB raw, %.1f MB as JPEG\n", page->width(), page->height(), raw / 1e6,
                jpeg.size() / 1e6);
    std::printf("encode and upload: %.1f ms; JPEG encoding alone %.1f ms + raw POST (stored alike) %.1f ms = "
                "%.1f ms\n",
                ours, bench::median(encoding), bench::median(posting), baseline);
    std::printf("ratio %.2f (aim: at most 1.2)\n", ours / baseline);
    std::printf("peak memory of the page's handling: %.1f MB, %.2f times the raw page (aim: about 2)\n",
                (peak - before) / 1e6, static_cast<double>(peak - before) / raw);
    return 0;
}
