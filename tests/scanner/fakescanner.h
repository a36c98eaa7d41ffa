#pragma once

#include "platform/scanner.h"

#include <QImage>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What a fake scanner does, and what happened to it; shared with the test because the window
// creates and releases the scanner objects itself.
struct FakeScannerState {
    bool installed = true;
    std::optional<int> choice = 0; // the source picked in the selection dialog; nullopt: cancelled
    QList<QImage> pages;           // a feeder's pages, delivered in order
    QStringList events;            // "read N", "scan returned", "released", and what tests add
    platform::ScannerSource::Choices choices;
    int created = 0;
    int alive = 0;
};

// Delivers its pages like a feeder. The cancel flag starts true, so a handler that does not
// clear it gets one page only.
class FakeScanner final : public platform::ScannerSource {
public:
    explicit FakeScanner(std::shared_ptr<FakeScannerState> state) : state_(std::move(state)) {
        ++state_->created;
        ++state_->alive;
    }
    ~FakeScanner() override {
        --state_->alive;
        state_->events << QStringLiteral("released");
    }
    bool loadSourceManager() override { return state_->installed; }
    std::optional<int> selectSource() override { return state_->choice; }
    void acquire(int source, const PageAcquired& onPage) override {
        for (int i = 0; i < state_->pages.size(); ++i) {
            state_->events << QStringLiteral("read %1").arg(i + 1);
            bool cancel = true;
            onPage(source, state_->pages.at(i), cancel);
            if (cancel)
                break;
        }
        state_->events << QStringLiteral("scan returned");
    }
    Choices choices() const override { return state_->choices; }

private:
    std::shared_ptr<FakeScannerState> state_;
};

inline std::shared_ptr<FakeScannerState> installFakeScanner() {
    auto state = std::make_shared<FakeScannerState>();
    platform::setScannerSourceFactory([state] { return std::make_unique<FakeScanner>(state); });
    return state;
}
