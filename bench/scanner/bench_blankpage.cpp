// The blank-page check on an A4 300 dpi colour page (a letter: a few paragraphs of text) against
// the JPEG encoding of the same page at quality 90, the work every sent page costs anyway.
// Medians of several rounds; prints both times and their ratio (aim: below 0.05).
#include "blankpage.h"
#include "pageupload.h"

#include "timing.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>

#include <cstdio>
#include <vector>

namespace {

QImage letter() {
    QImage page(2480, 3508, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(42);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int line = 0; line < 40; ++line)
        painter.drawText(
            300, 500 + 60 * line,
            QStringLiteral("Dear patient, your next check-up is due; please call the practice."));
    return page;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QImage page = letter();
    std::vector<double> checking, encoding;
    bool blank = true;
    for (int round = 0; round < 9; ++round) {
        QElapsedTimer timer;
        timer.start();
        blank = scanner::isBlankPage(page);
        checking.push_back(bench::elapsedMs(timer));
    }
    for (int round = 0; round < 3; ++round) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QElapsedTimer timer;
        timer.start();
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.write(page);
        encoding.push_back(bench::elapsedMs(timer));
    }
    if (blank) {
        std::fprintf(stderr, "the letter was taken for a blank page\n");
        return 1;
    }
    const double check = bench::median(checking);
    const double encode = bench::median(encoding);
    std::printf("A4 300 dpi colour page: blank check %.2f ms, JPEG encoding (quality 90) %.1f ms\n", check,
                encode);
    std::printf("ratio %.3f (aim: below 0.05)\n", check / encode);
    bench::result("Document Scanner: blank-page check", check, encode);
    return 0;
}
