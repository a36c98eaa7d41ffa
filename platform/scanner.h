#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// A scanner driver as the scanning program sees it: load the driver library, let the user pick
// a source, then run that source's own dialog, which hands over every page as it is read.
class ScannerSource {
public:
    // One delivered page: the source's index, the page (valid during the call) and a flag the
    // handler sets to stop a feeder from reading further pages.
    using PageAcquired = std::function<void(int source, const QImage& page, bool& cancel)>;

    virtual ~ScannerSource() = default;
    // Loads the driver library; false when it is not available. Loading again is harmless.
    virtual bool loadSourceManager() = 0;
    // Shows the source-selection dialog; nullopt when the user cancels or picks nothing, and,
    // after a message that says what to check, when no scanner is found.
    virtual std::optional<int> selectSource() = 0;
    // Opens the source and runs its own modal dialog until the user closes it; each page goes
    // to onPage before the next one is read.
    virtual void acquire(int source, const PageAcquired& onPage) = 0;

    // What the program acts on besides the pages, as the user chose it in the source's dialog;
    // current while pages are delivered and after acquire returns.
    struct Choices {
        // The source the pages came from, when the user let the device choose ("Automatic").
        QString automaticSource;
        bool skipBlankPages = false;
    };
    virtual Choices choices() const { return {}; }
};

// A new scanner driver object: SANE unless a test installed another factory.
std::unique_ptr<ScannerSource> makeScannerSource();
using ScannerSourceFactory = std::function<std::unique_ptr<ScannerSource>()>;
// Replaces the factory; an empty one restores SANE.
void setScannerSourceFactory(ScannerSourceFactory replacement);
std::unique_ptr<ScannerSource> makeSaneScannerSource();

} // namespace platform
