#include "blankpage.h"

#include <algorithm>

namespace scanner {

namespace {

// The part of each edge that is left out.
constexpr double kMargin = 0.05;
// Darker than this (0 black, 255 white) is ink; show-through and paper tint stay above it.
constexpr int kInkBelow = 200;
// A page with ink on fewer than this share of the sampled points is blank: a few specks of
// dust are far below it, one line of small text far above.
constexpr double kInkShare = 0.0003;
// About this many sample points across the page.
constexpr int kSamplesAcross = 600;

int luma(const uchar* line, QImage::Format format, int x) {
    switch (format) {
    case QImage::Format_Grayscale8:
        return line[x];
    case QImage::Format_RGB888: {
        const uchar* p = line + 3 * x;
        return (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
    }
    default: // 32-bit formats
        return qGray(reinterpret_cast<const QRgb*>(line)[x]);
    }
}

} // namespace

bool isBlankPage(const QImage& page) {
    if (page.isNull())
        return true;
    const bool direct = page.format() == QImage::Format_Grayscale8 ||
                        page.format() == QImage::Format_RGB888 || page.format() == QImage::Format_RGB32 ||
                        page.format() == QImage::Format_ARGB32;
    // Other formats (rare from a scanner) are converted first.
    const QImage image = direct ? page : page.convertToFormat(QImage::Format_RGB888);
    const int step = std::max(1, image.width() / kSamplesAcross);
    const int left = static_cast<int>(image.width() * kMargin);
    const int top = static_cast<int>(image.height() * kMargin);
    const int right = image.width() - left;
    const int bottom = image.height() - top;
    qint64 samples = 0;
    qint64 ink = 0;
    for (int y = top; y < bottom; y += step) {
        const uchar* line = image.constScanLine(y);
        for (int x = left; x < right; x += step) {
            ++samples;
            ink += luma(line, image.format(), x) < kInkBelow;
        }
    }
    return samples == 0 || static_cast<double>(ink) < kInkShare * static_cast<double>(samples);
}

} // namespace scanner
