#pragma once

#include "platform/clock.h"
#include "platform/dialogs.h"

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Dialogs that record what they showed and answer input boxes from a list (nothing left:
// cancelled). A hook runs inside every box, where a real box would take the focus away.
class RecordingDialogs final : public platform::Dialogs {
public:
    QStringList messages; // message boxes
    QStringList errors;   // the standard error box
    QStringList prompts;  // "caption|prompt" of every input box
    QList<std::optional<QString>> answers;
    std::function<void()> whileShown;
    std::optional<int> sourceChoice = 0;

    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    Button ask(const QString& text, Button defaultButton) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial) override;
    std::optional<QString> openFile(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> chooseFolder(const QString&, const QString&) override { return {}; }
    std::optional<int> chooseItem(const QString& caption, const QStringList& items, int current) override;

private:
    void shown();
};

// Local time that moves on one second each time it is read, so every page has its own stamp.
class SteppingClock final : public platform::Clock {
public:
    explicit SteppingClock(QDateTime start) : next_(std::move(start)) {}
    QDateTime now() const override {
        const QDateTime at = next_;
        next_ = next_.addSecs(1);
        return at;
    }

private:
    mutable QDateTime next_;
};

// Installs recording dialogs and returns them (owned by the dialogs seam).
RecordingDialogs* installRecordingDialogs();

// A page of the given size with something on it.
QImage testPage(int width, int height, QImage::Format format = QImage::Format_RGB888);

// Whether the bytes are a baseline (SOF0) JPEG with three colour components, and its size.
struct JpegInfo {
    bool baseline = false;
    int components = 0;
    int width = 0;
    int height = 0;
};
JpegInfo jpegInfo(const QByteArray& bytes);

// The 64 values of the luminance quantisation table (table 0) in the order the file holds them
// (zigzag); empty when there is none.
QList<int> luminanceQuantisation(const QByteArray& jpeg);
