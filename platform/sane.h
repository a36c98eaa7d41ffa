#pragma once

#include "platform/error.h"
#include "platform/scanner.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// A failure reported by SANE or a device; the text is SANE's own status text.
class ScannerError : public Error {
public:
    using Error::Error;
};

struct SaneDeviceInfo {
    QString name;  // what sane_open takes, e.g. "test:0"
    QString label; // what users read: vendor, model and name
};

// SANE for as long as the object lives (sane_init to sane_exit). SANE is process-wide, so at
// most one object exists at a time.
class SaneLibrary {
public:
    // nullptr when SANE cannot be initialised.
    static std::unique_ptr<SaneLibrary> load();
    ~SaneLibrary();
    SaneLibrary(const SaneLibrary&) = delete;
    SaneLibrary& operator=(const SaneLibrary&) = delete;

    // Every device SANE finds, local and on the network.
    QList<SaneDeviceInfo> devices() const;

private:
    SaneLibrary() = default;
};

// The source choice that lets the device pick: its feeder when that holds paper, else its
// flatbed. Offered by devices that have both.
inline const QString kAutomaticSource = QStringLiteral("Automatic");

// The settings a user makes in a source's dialog; empty or zero keeps the device's value.
struct ScanSettings {
    QString source;
    QString mode;
    int resolution = 0;
    // The program's own choice, kept with the device's: blank pages are not sent.
    std::optional<bool> skipBlank;

    // "source=Automatic Document Feeder;mode=Color;resolution=150;skipblank=yes"; an empty
    // text keeps all.
    static ScanSettings parse(const QString& text);
    // These settings with the empty ones taken from others.
    ScanSettings orElse(const ScanSettings& others) const;
};

// The settings last used with a device by this user, so that every Scan starts where the last
// one ended: the INI file $XDG_CONFIG_HOME/orivex/ovScanner.ini, a group per device name.
ScanSettings rememberedSettings(const QString& device);
void rememberSettings(const QString& device, const ScanSettings& settings);

// Called while a page is read with the bytes read and the total (-1 when the device does not
// know the page length); returning false cancels the page.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

// One opened SANE device: the options users expect and page reading.
class SaneDevice {
public:
    // Opens the device; throws ScannerError when it cannot.
    explicit SaneDevice(const QString& name);
    ~SaneDevice();
    SaneDevice(const SaneDevice&) = delete;
    SaneDevice& operator=(const SaneDevice&) = delete;

    const QString& name() const { return name_; }
    // What is set now, as settings.
    ScanSettings settings() const;
    // Sets each remembered value the device still offers; the others are left as they are.
    void applyRemembered();

    // The choices and current value of the source and mode options (empty when the device
    // has no such option).
    QStringList sources() const;
    QString source() const;
    // The device's sources with "Automatic" first when it has a feeder and another source.
    QStringList sourceChoices() const;
    // Whether "Automatic" is chosen; the source then set is the one the last scan used.
    bool automaticSource() const { return automatic_; }
    QStringList modes() const;
    QString mode() const;
    // Resolutions in dots per inch: the device's list, or common values within its range.
    QList<int> resolutions() const;
    int resolution() const;
    // Sets what the settings name, in the order source, mode, resolution (a mode may change
    // the resolutions on offer). Throws ScannerError for a value the device refuses.
    void apply(const ScanSettings& settings);
    // Whether the selected source is a document feeder, which delivers pages until it is empty.
    bool feederSelected() const;
    // Sets any text option the device offers by its SANE name (e.g. the test backend's
    // "test-picture"); throws ScannerError.
    void setText(const char* option, const QString& value);
    // For "Automatic": selects the feeder when it holds paper and the flatbed otherwise, by the
    // device's paper sensor. Without a sensor the feeder is selected and true returned: the
    // flatbed is the fallback when the feeder turns out empty.
    bool selectAutomaticSource();
    // Selects the first source that is not a feeder.
    void selectFlatbed();
    // Whether the last readPage found the feeder empty before the page.
    bool feederWasEmpty() const { return feederEmpty_; }

    // Reads the next page; nullopt when the feeder is empty or progress cancelled the page; a
    // null image when the read ended before the first line (an empty page).
    // Throws ScannerError for any other failure.
    std::optional<QImage> readPage(const ReadProgress& progress);
    // Ends the current scan so that the next page starts afresh.
    void endScan();

private:
    QString name_;
    void* handle_ = nullptr;
    bool automatic_ = false;
    bool feederEmpty_ = false;
};

// Reads pages and hands each to onPage before the next one is read: one page from a flatbed,
// page after page from a feeder until it is empty, the handler sets cancel or progress cancels.
// With "Automatic" the source is chosen first (see selectAutomaticSource); a feeder found empty
// before its first page then gives way to the flatbed. Returns the number of pages delivered.
int scanPages(SaneDevice& device, int source, const ScannerSource::PageAcquired& onPage,
              const ReadProgress& progress);

} // namespace platform
