/*
 * Test doubles and helpers for the scanner tests: a dialogs object that records every box and
 * answers input boxes from a queue, a painter of fake pages, and two readers that look inside
 * uploaded JPEG bytes. installRecordingDialogs hands the object to the platform dialogs seam and
 * keeps a plain pointer, so a test can fill the answers beforehand and read the recorded lists
 * afterwards. Each box method records its text first and then runs the whileShown hook, so the
 * hook already sees that box in the lists.
 */
#include "scannerfixture.h"

#include <QPainter>

#include <memory>
#include <stdexcept>

// Each box calls this after recording, so a test hook can act as if the window lost focus while a
// box was open; with no hook set, nothing happens.
void RecordingDialogs::shown() {
    if (whileShown)
        whileShown();
}

void RecordingDialogs::showMessage(const QString& text) {
    messages << text;
    shown();
}

void RecordingDialogs::showError(const QString& text) {
    errors << text;
    shown();
}

// Questions are recorded with the messages and always answered with the caller's default button.
platform::Dialogs::Button RecordingDialogs::ask(const QString& text, Button defaultButton) {
    messages << text;
    shown();
    return defaultButton;
}

std::optional<QString> RecordingDialogs::inputText(const QString& caption, const QString& prompt,
                                                   const QString&) {
    prompts << caption + u'|' + prompt;
    shown();
    // Bounded, so that a fault that keeps asking ends the test instead of hanging it.
    if (prompts.size() > 50)
        throw std::runtime_error("asked more than 50 times");
    // Answers are used up in order; once the queue is empty, every further prompt counts as
    // cancelled.
    return answers.isEmpty() ? std::nullopt : answers.takeFirst();
}

std::optional<int> RecordingDialogs::chooseItem(const QString&, const QStringList&, int) {
    shown();
    // Index 0 unless a test sets it; nullopt acts like a cancelled list.
    return sourceChoice;
}

RecordingDialogs* installRecordingDialogs() {
    auto dialogs = std::make_unique<RecordingDialogs>();
    // The pointer is taken before ownership moves to the seam.
    RecordingDialogs* raw = dialogs.get();
    platform::setDialogs(std::move(dialogs));
    return raw;
}

QImage testPage(int width, int height, QImage::Format format) {
    // Painted in RGB888 whatever format is asked for, then converted. For 60x40 this gives a red
    // 30x13 block at the top left and a blue 30x13 block at (30,13).
    QImage page(width, height, QImage::Format_RGB888);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.fillRect(0, 0, width / 2, height / 3, Qt::red);
    painter.fillRect(width / 2, height / 3, width / 2, height / 3, Qt::blue);
    painter.end();
    return page.convertToFormat(format);
}

JpegInfo jpegInfo(const QByteArray& bytes) {
    JpegInfo info;
    // Anything that does not start with the start-of-image marker gives all zeros and baseline
    // false.
    if (!bytes.startsWith("\xFF\xD8"))
        return info;
    // Walks the markers up to the first frame header.
    for (qsizetype at = 2; at + 4 <= bytes.size();) {
        if (static_cast<uchar>(bytes.at(at)) != 0xFF)
            return info;
        const uchar marker = static_cast<uchar>(bytes.at(at + 1));
        // The big-endian segment length counts its own two bytes but not the marker, hence the
        // step of 2 + length.
        const int length = (static_cast<uchar>(bytes.at(at + 2)) << 8) | static_cast<uchar>(bytes.at(at + 3));
        // Start-of-frame markers. C4, C8 and CC lie in the same range but are not frame headers.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (at + 10 > bytes.size())
                return info;
            const auto byte = [&](qsizetype i) { return static_cast<uchar>(bytes.at(at + 4 + i)); };
            // Baseline only for SOF0 with 8-bit samples. The frame header holds the height before
            // the width, two bytes each.
            info.baseline = marker == 0xC0 && byte(0) == 8;
            info.height = (byte(1) << 8) | byte(2);
            info.width = (byte(3) << 8) | byte(4);
            info.components = byte(5);
            return info;
        }
        at += 2 + length;
    }
    return info;
}

QList<int> luminanceQuantisation(const QByteArray& jpeg) {
    // Reads past the end give 0, so a truncated file ends the walk instead of throwing.
    const auto byte = [&](qsizetype i) { return i < jpeg.size() ? static_cast<uchar>(jpeg.at(i)) : 0; };
    for (qsizetype at = 2; at + 4 <= jpeg.size() && byte(at) == 0xFF;) {
        const int length = (byte(at + 2) << 8) | byte(at + 3);
        if (byte(at + 1) == 0xDB) {
            // One segment may hold several tables: precision and id, then 64 or 128 bytes.
            for (qsizetype table = at + 4; table < at + 2 + length;) {
                // The high nibble is the precision; non-zero means 16-bit entries, 128 bytes per
                // table.
                const bool wide = byte(table) >> 4;
                QList<int> values;
                for (int i = 0; i < 64; ++i)
                    values << (wide ? (byte(table + 1 + 2 * i) << 8) | byte(table + 2 + 2 * i)
                                    : byte(table + 1 + i));
                // The low nibble is the table id; tables with other ids are stepped over by their
                // size.
                if ((byte(table) & 0x0F) == 0)
                    return values;
                table += 1 + (wide ? 128 : 64);
            }
        }
        // Quantisation tables come before the scan data, so the walk stops at the start-of-scan
        // marker and returns empty.
        if (byte(at + 1) == 0xDA)
            break;
        at += 2 + length;
    }
    return {};
}
