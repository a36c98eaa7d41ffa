/*
 * Loads SANE at run time, drives scanner devices through it, turns the raw lines it reads into
 * QImage pages, and keeps each device's last settings in an INI store. A ScannerSource built on it
 * loads SaneLibrary in selectSource, lists devices, and in acquire opens a SaneDevice, applies the
 * remembered settings, then takes new settings from a text answer or a ScanDialog. scanPages calls
 * readPage once per page; readPage calls readFrame for each frame, and readFrame calls convertLine
 * for each whole line. Two pieces of state are shared: the static function table filled by
 * loadApi, and the saneLoaded flag, which allows only one SaneLibrary at a time. api() may be
 * called only after loadApi has succeeded.
 */
#include "platform/sane.h"

#include "platform/busycursor.h"
#include "platform/dialogs.h"
#include "platform/scandialog.h"

#include <QLibrary>
#include <QSettings>
#include <QUrl>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

namespace {

// SANE is loaded when a scan first needs it, so that a machine without it still starts the
// program, which then tells the user at Scan.
const char kSaneLibrary[] = "libsane.so.1";

// One pointer per SANE entry point, each typed from SANE's own declaration so that calls keep its
// exact signatures; loadApi fills them.
struct SaneApi {
    decltype(&::sane_cancel) cancel;
    decltype(&::sane_close) close;
    decltype(&::sane_control_option) control_option;
    decltype(&::sane_exit) exit;
    decltype(&::sane_get_devices) get_devices;
    decltype(&::sane_get_option_descriptor) get_option_descriptor;
    decltype(&::sane_get_parameters) get_parameters;
    decltype(&::sane_init) init;
    decltype(&::sane_open) open;
    decltype(&::sane_read) read;
    decltype(&::sane_start) start;
    decltype(&::sane_strstatus) strstatus;
};

// The library stays loaded for the life of the process: its backends are libraries it loaded.
SaneApi* loadApi() {
    // Filled once; a failed attempt leaves ready false, so the next call tries the load again.
    static SaneApi loaded{};
    static bool ready = false;
    if (ready)
        return &loaded;
    // Destroying this QLibrary object does not unload the library, so the resolved pointers stay
    // valid after it goes out of scope.
    QLibrary library(QString::fromLatin1(kSaneLibrary));
    if (!library.load())
        return nullptr;
    // Casts the untyped symbol address to the exact pointer type of the field it fills, and
    // reports whether the symbol was found.
    const auto resolve = [&library](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        return function != nullptr;
    };
    // The && chain stops at the first missing symbol; ready becomes true only when all twelve
    // symbols resolved.
    ready = resolve(loaded.cancel, "sane_cancel") && resolve(loaded.close, "sane_close") &&
            resolve(loaded.control_option, "sane_control_option") && resolve(loaded.exit, "sane_exit") &&
            resolve(loaded.get_devices, "sane_get_devices") &&
            resolve(loaded.get_option_descriptor, "sane_get_option_descriptor") &&
            resolve(loaded.get_parameters, "sane_get_parameters") && resolve(loaded.init, "sane_init") &&
            resolve(loaded.open, "sane_open") && resolve(loaded.read, "sane_read") &&
            resolve(loaded.start, "sane_start") && resolve(loaded.strstatus, "sane_strstatus");
    // Pointers resolved before the failure stay in loaded, but ready stays false, so they are
    // never handed out.
    if (!ready) {
        library.unload();
        return nullptr;
    }
    return &loaded;
}

// Only reached once SaneLibrary::load has succeeded.
const SaneApi& api() {
    return *loadApi();
}

const QString kSelectSourceCaption = QStringLiteral("Select Source");
// Under automation the source's dialog takes its settings as one answer line.
const QString kSettingsPrompt = QStringLiteral("Scanner settings");
const QString kNoScannerFound = QStringLiteral(
    "No scanner was found. Check that the scanner is switched on and connected (by its cable, or to the "
    "same network as this computer) and that the command \"scanimage -L\" lists it. A network scanner "
    "also needs the package sane-airscan.");
// Offered for devices that give a range rather than a list of resolutions.
constexpr int kCommonResolutions[] = {50, 75, 100, 150, 200, 300, 400, 600, 1200};

// handle_ is kept as void* because the header does not include SANE's header; this turns it back
// into a SANE handle.
SANE_Handle native(void* handle) {
    return static_cast<SANE_Handle>(handle);
}

// Used wherever a failed SANE call must abort the operation; the error text comes from
// sane_strstatus.
void check(SANE_Status status) {
    if (status != SANE_STATUS_GOOD)
        throw ScannerError(QString::fromUtf8(api().strstatus(status)));
}

// The index that control_option takes, plus the descriptor. The descriptor may change once any
// option is set.
struct Option {
    SANE_Int index;
    const SANE_Option_Descriptor* descriptor;
};

// Looked up by name every time: setting one option may reload the others.
std::optional<Option> findOption(SANE_Handle handle, const char* name) {
    // Option 0 holds the count; some backends refuse values whose descriptor was not fetched.
    SANE_Int count = 0;
    // If the count cannot be read, the device is treated as having no options at all, and every
    // lookup yields nullopt.
    if (!api().get_option_descriptor(handle, 0) ||
        api().control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return std::nullopt;
    // Starts at 1 because index 0 is the count. An inactive option with the matching name is
    // skipped, so an option that the current mode hides reads as absent.
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = api().get_option_descriptor(handle, i);
        if (d && d->name && std::strcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap))
            return Option{i, d};
    }
    return std::nullopt;
}

// Empty unless the option is a string restricted to a list; SANE ends that list with a null
// pointer.
QStringList stringChoices(SANE_Handle handle, const char* name) {
    const auto option = findOption(handle, name);
    QStringList choices;
    if (!option || option->descriptor->type != SANE_TYPE_STRING ||
        option->descriptor->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return choices;
    for (const SANE_String_Const* item = option->descriptor->constraint.string_list; *item; ++item)
        choices << QString::fromUtf8(*item);
    return choices;
}

QString stringValue(SANE_Handle handle, const char* name) {
    const auto option = findOption(handle, name);
    if (!option || option->descriptor->type != SANE_TYPE_STRING)
        return {};
    // One byte more than the descriptor's size, so the text stays terminated even if the backend
    // fills every byte.
    QByteArray value(option->descriptor->size + 1, '\0');
    // A failed read yields an empty string, the same result as a missing option.
    if (api().control_option(handle, option->index, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return {};
    return QString::fromUtf8(value.constData());
}

void setString(SANE_Handle handle, const char* name, const QString& text) {
    const auto option = findOption(handle, name);
    // An empty list means the option takes free text; otherwise the text must be one of the listed
    // values.
    const QStringList choices = stringChoices(handle, name);
    if (!option || !SANE_OPTION_IS_SETTABLE(option->descriptor->cap) ||
        (!choices.isEmpty() && !choices.contains(text)))
        throw ScannerError(
            QStringLiteral("The scanner does not offer %1 \"%2\".").arg(QString::fromUtf8(name), text));
    QByteArray value = text.toUtf8();
    // The buffer is at least the option's size, padded with zeros, and at least the text plus its
    // terminator. For example, size 32 and "Color" give 32 bytes, while a 40-byte text gives 41
    // bytes.
    value.resize(std::max<qsizetype>(option->descriptor->size, value.size() + 1), '\0');
    check(api().control_option(handle, option->index, SANE_ACTION_SET_VALUE, value.data(), nullptr));
}

int toDpi(const SANE_Option_Descriptor* d, SANE_Word word) {
    // FIXED words are 16.16 fixed point. For example, 19660800 unfixes to 300.0 and rounds to 300.
    return d->type == SANE_TYPE_FIXED ? qRound(SANE_UNFIX(word)) : word;
}

// Accepted only as a single INT or FIXED word, so reading or writing the value through one
// SANE_Word is valid.
std::optional<Option> resolutionOption(SANE_Handle handle) {
    auto option = findOption(handle, SANE_NAME_SCAN_RESOLUTION);
    if (option &&
        (option->descriptor->type == SANE_TYPE_INT || option->descriptor->type == SANE_TYPE_FIXED) &&
        option->descriptor->size == static_cast<SANE_Int>(sizeof(SANE_Word)))
        return option;
    return std::nullopt;
}

// The i-th sample of a line, scaled to 8 bits. One-bit grey is line art (a set bit is black);
// one-bit colour channels are full on or off.
uchar sample(const uchar* line, int depth, qsizetype i, bool gray) {
    if (depth == 8)
        return line[i];
    // memcpy avoids an unaligned 16-bit load. The sample is in machine byte order, and only its
    // high byte is kept: 0xABCD gives 0xAB.
    if (depth == 16) {
        quint16 value;
        std::memcpy(&value, line + 2 * i, sizeof value);
        return static_cast<uchar>(value >> 8);
    }
    // Bits run from the most significant bit first. For example, sample 10 is in byte 1 under mask
    // 0x20. For grey a set bit gives 0 (black); for colour a set bit gives 255.
    const bool set = line[i >> 3] & (0x80 >> (i & 7));
    return (set != gray) ? 255 : 0;
}

// Writes row `row` of the image: one byte per pixel for grey, interleaved RGB triplets otherwise.
// Padding bytes past the pixels in a SANE line are ignored.
void convertLine(const uchar* line, const SANE_Parameters& p, QImage& image, int row) {
    uchar* out = image.scanLine(row);
    const qsizetype width = image.width();
    switch (p.format) {
    case SANE_FRAME_GRAY:
        if (p.depth == 8)
            std::memcpy(out, line, width);
        else
            for (qsizetype x = 0; x < width; ++x)
                out[x] = sample(line, p.depth, x, true);
        break;
    case SANE_FRAME_RGB:
        if (p.depth == 8)
            std::memcpy(out, line, width * 3);
        else
            for (qsizetype i = 0; i < width * 3; ++i)
                out[i] = sample(line, p.depth, i, false);
        break;
    default: {
        // Only RED, GREEN and BLUE reach here, because readFrame rejects every other format. Each
        // such frame fills one byte of every triplet.
        const int channel = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
        for (qsizetype x = 0; x < width; ++x)
            out[3 * x + channel] = sample(line, p.depth, x, false);
    }
    }
}

// Reads one frame into image (made by the first frame). False when the read was cancelled.
bool readFrame(SANE_Handle handle, const SANE_Parameters& p, QImage& image, const ReadProgress& progress) {
    // The parameters are checked before anything is allocated, so a frame in an unknown form
    // throws without touching the image.
    const bool knownFormat = p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB ||
                             p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN ||
                             p.format == SANE_FRAME_BLUE;
    if (!knownFormat || (p.depth != 1 && p.depth != 8 && p.depth != 16) || p.pixels_per_line < 1 ||
        p.bytes_per_line < 1)
        throw ScannerError(QStringLiteral("The scanner delivers pages in a form this program cannot read."));
    // In three-pass scans, the frames after the first write their channel into the image made by
    // the first frame.
    const bool firstFrame = image.isNull();
    if (firstFrame) {
        // A device that does not know the page length (lines < 0) gets a page that grows.
        image = QImage(p.pixels_per_line, p.lines > 0 ? p.lines : 1024,
                       p.format == SANE_FRAME_GRAY ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
        if (image.isNull())
            throw ScannerError(QStringLiteral("There is not enough memory for the page."));
        // Single-channel frames write only their own byte, so the page starts black and the other
        // channels stay zero until their frames arrive.
        if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB)
            image.fill(Qt::black);
    }
    // Used only for progress. For example, 3300 lines of 7650 bytes gives a total of 25245000
    // bytes.
    const qint64 total = p.lines > 0 ? qint64(p.lines) * p.bytes_per_line : -1;
    const qsizetype lineBytes = p.bytes_per_line;
    // About 256 KiB, rounded down to whole lines but never less than one line. With 7650-byte
    // lines that is 34 lines, or 260100 bytes.
    QByteArray chunk(lineBytes * std::max<qsizetype>(1, qsizetype(256 * 1024) / lineBytes),
                     Qt::Uninitialized);
    qsizetype filled = 0;
    qint64 done = 0;
    int row = 0;
    for (;;) {
        SANE_Int got = 0;
        // Reads into the space after any partial line kept from the previous read.
        const SANE_Status status = api().read(handle, reinterpret_cast<SANE_Byte*>(chunk.data() + filled),
                                              static_cast<SANE_Int>(chunk.size() - filled), &got);
        if (status == SANE_STATUS_EOF)
            break;
        if (status == SANE_STATUS_CANCELLED)
            return false;
        check(status);
        filled += got;
        done += got;
        qsizetype used = 0;
        // row keeps counting across reads, so each whole line lands on the next image row.
        for (; filled - used >= lineBytes; used += lineBytes, ++row) {
            if (row >= image.height()) {
                // Only a first frame of unknown length grows. Any other frame skips its surplus
                // lines.
                if (!firstFrame || p.lines > 0)
                    break; // more lines than announced: the rest is dropped
                // Doubling the height keeps growth cheap: 1024 rows become 2048, then 4096, and so
                // on.
                image = image.copy(0, 0, image.width(), image.height() * 2);
            }
            convertLine(reinterpret_cast<const uchar*>(chunk.constData() + used), p, image, row);
        }
        // A partial line waits for the next read; whole lines left over were beyond the page.
        const qsizetype rest = filled - used;
        // Example with 100-byte lines: filled 350 and used 300 leave 50 bytes, which are kept. A
        // remainder of a whole line or more exists only after the break, and it is dropped.
        filled = rest < lineBytes ? rest : 0;
        // memmove, because the kept bytes and the start of the buffer may overlap.
        std::memmove(chunk.data(), chunk.constData() + used, filled);
        if (progress && !progress(done, total))
            return false;
    }
    // A page that grows, or one that ended before the lines it announced, is cut to what was
    // read, so that no unwritten memory reaches the page file.
    const bool singleFrame = p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB;
    // A null image tells readPage, and through it scanPages, that this page was empty.
    if (firstFrame && row == 0) {
        // Nothing was read: an empty page, which must not reach the server as a white one.
        image = QImage();
        return true;
    }
    // For example, a page of unknown length with 1500 rows read into 2048 rows is cut to 1500.
    // Three-pass pages keep the height they announced.
    if (firstFrame && (p.lines <= 0 || (singleFrame && row < image.height())))
        image = image.copy(0, 0, image.width(), row);
    return true;
}

// The ScannerSource over SANE. devices_ holds the list from the last selectSource, and acquire
// takes an index into it.
class SaneScannerSource final : public ScannerSource {
public:
    // Loads SANE only once and reuses it afterwards. SaneLibrary::load throws if another
    // SaneLibrary already exists.
    bool loadSourceManager() override {
        if (!sane_)
            sane_ = SaneLibrary::load();
        return sane_ != nullptr;
    }

    // The device list is read again on every call, so indices from an earlier call may no longer
    // match.
    std::optional<int> selectSource() override {
        if (!loadSourceManager())
            return std::nullopt;
        {
            // Looking for scanners on the network takes a few seconds.
            const BusyCursor busy;
            devices_ = sane_->devices();
        }
        if (devices_.isEmpty()) {
            dialogs().showMessage(kNoScannerFound);
            return std::nullopt;
        }
        QStringList labels;
        for (const SaneDeviceInfo& device : std::as_const(devices_))
            labels << device.label;
        const auto chosen = dialogs().chooseItem(kSelectSourceCaption, labels, 0);
        // The chooser's answer is checked against the list's bounds before it is returned as a
        // source index.
        if (!chosen || *chosen < 0 || *chosen >= devices_.size())
            return std::nullopt;
        return chosen;
    }

    void acquire(int source, const PageAcquired& onPage) override {
        if (source < 0 || source >= devices_.size())
            throw ScannerError(QStringLiteral("No scanner is selected."));
        // The device is opened for this acquire only; its destructor cancels and closes it on
        // return or on an exception.
        SaneDevice device(devices_.at(source).name);
        device.applyRemembered();
        // Reset so that no choice from an earlier acquire leaks into this one.
        choices_ = {};
        // The choices the program acts on are read as each page is handed over.
        const auto handOver = [&](int index, const QImage& page, bool& cancel) {
            // When "Automatic" is chosen, this records the real source that the device had set
            // when the page was handed over.
            choices_.automaticSource = device.automaticSource() ? device.source() : QString();
            onPage(index, page, cancel);
        };
        // When that environment variable is non-empty, no dialog is shown: the settings arrive as
        // one text answer in the parse format.
        if (!qEnvironmentVariableIsEmpty("ORIVEX_DIALOG_LOG")) {
            const auto answer = dialogs().inputText(devices_.at(source).label, kSettingsPrompt, {});
            // Dismissing the input ends acquire without scanning.
            if (!answer)
                return;
            const ScanSettings settings = ScanSettings::parse(*answer);
            device.apply(settings);
            // What gets remembered is the device's state after apply, plus skipBlank taken from
            // the answer, else from the stored value, else false.
            ScanSettings used = device.settings();
            used.skipBlank =
                settings.skipBlank.value_or(rememberedSettings(device.name()).skipBlank.value_or(false));
            rememberSettings(device.name(), used);
            choices_.skipBlankPages = *used.skipBlank;
            scanPages(device, source, handOver, {});
            return;
        }
        // The lambda captures shown by reference. shown can be set only once the dialog exists,
        // and the null check covers any call made before that.
        const ScanDialog* shown = nullptr;
        ScanDialog dialog(device, source, devices_.at(source).label,
                          [&](int index, const QImage& page, bool& cancel) {
                              choices_.skipBlankPages = shown && shown->skipBlankPages();
                              handOver(index, page, cancel);
                          });
        shown = &dialog;
        dialog.exec();
    }

    Choices choices() const override { return choices_; }

private:
    // Kept for the source's lifetime, so SANE stays initialised between selectSource and acquire.
    std::unique_ptr<SaneLibrary> sane_;
    QList<SaneDeviceInfo> devices_;
    Choices choices_;
};

// Process-wide marker that a SaneLibrary exists: load sets it and the destructor clears it.
bool& saneLoaded() {
    static bool loaded = false;
    return loaded;
}

} // namespace

// Throws while another instance exists. Returns nullptr when the library or a symbol is missing,
// or when sane_init fails.
std::unique_ptr<SaneLibrary> SaneLibrary::load() {
    if (saneLoaded())
        throw ScannerError(QStringLiteral("The scanner library is already in use."));
    SANE_Int version = 0;
    if (!loadApi() || api().init(&version, nullptr) != SANE_STATUS_GOOD)
        return nullptr;
    saneLoaded() = true;
    // The constructor is private, so make_unique cannot call it; new is called here from inside
    // the class.
    return std::unique_ptr<SaneLibrary>(new SaneLibrary);
}

SaneLibrary::~SaneLibrary() {
    // Clearing the flag lets load be called again later.
    api().exit();
    saneLoaded() = false;
}

QList<SaneDeviceInfo> SaneLibrary::devices() const {
    const SANE_Device** list = nullptr;
    QList<SaneDeviceInfo> devices;
    // SANE_FALSE asks for network devices as well as local ones. The list belongs to SANE, so each
    // entry is copied into QStrings.
    if (api().get_devices(&list, SANE_FALSE) != SANE_STATUS_GOOD || !list)
        return devices;
    for (; *list; ++list) {
        const QString name = QString::fromUtf8((*list)->name);
        // For example, vendor V, model M and name test:0 give the label "V M (test:0)".
        devices.append(
            {name, QStringLiteral("%1 %2 (%3)")
                       .arg(QString::fromUtf8((*list)->vendor), QString::fromUtf8((*list)->model), name)});
    }
    return devices;
}

// Splits on ';' and skips empty items. The key is the text before the first '=' and the value the
// text after it, both trimmed. An item without '=' becomes a key with an empty value, so "source"
// alone keeps the device's source. "resolution=abc" becomes 0 and throws; "skipblank=maybe" falls
// through to the unknown-setting error.
ScanSettings ScanSettings::parse(const QString& text) {
    ScanSettings settings;
    for (const QString& item : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        const QString key = item.left(equals).trimmed();
        const QString value = equals < 0 ? QString() : item.mid(equals + 1).trimmed();
        if (key == u"source") {
            settings.source = value;
        } else if (key == u"mode") {
            settings.mode = value;
        } else if (key == u"resolution") {
            settings.resolution = value.toInt();
            if (settings.resolution <= 0)
                throw ScannerError(QStringLiteral("\"%1\" is not a resolution.").arg(value));
        } else if (key == u"skipblank" && (value == u"yes" || value == u"no")) {
            settings.skipBlank = value == u"yes";
        } else {
            throw ScannerError(QStringLiteral("Unknown scanner setting \"%1\".").arg(item.trimmed()));
        }
    }
    return settings;
}

// The fields are listed in the struct's order. skipBlank counts as set by its presence, so a
// stored false still wins over others.
ScanSettings ScanSettings::orElse(const ScanSettings& others) const {
    return {source.isEmpty() ? others.source : source, mode.isEmpty() ? others.mode : mode,
            resolution > 0 ? resolution : others.resolution, skipBlank ? skipBlank : others.skipBlank};
}

namespace {
const QString kSourceKey = QStringLiteral("source");
const QString kModeKey = QStringLiteral("mode");
const QString kResolutionKey = QStringLiteral("resolution");
const QString kSkipBlankKey = QStringLiteral("skipBlankPages");

// One group per device; its name is escaped, as device names hold ':' and '/'.
QString deviceGroup(const QString& device) {
    return QString::fromLatin1(QUrl::toPercentEncoding(device));
}

QSettings rememberedStore() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("orivex"),
                     QStringLiteral("ovScanner"));
}
} // namespace

// Keys that are missing give an empty value or 0, which apply treats as "keep the device's value".
// skipBlank stays nullopt when it was never stored.
ScanSettings rememberedSettings(const QString& device) {
    QSettings store = rememberedStore();
    store.beginGroup(deviceGroup(device));
    return {store.value(kSourceKey).toString(), store.value(kModeKey).toString(),
            store.value(kResolutionKey).toInt(),
            store.contains(kSkipBlankKey) ? std::optional(store.value(kSkipBlankKey).toBool())
                                          : std::nullopt};
}

void rememberSettings(const QString& device, const ScanSettings& settings) {
    QSettings store = rememberedStore();
    store.beginGroup(deviceGroup(device));
    store.setValue(kSourceKey, settings.source);
    store.setValue(kModeKey, settings.mode);
    store.setValue(kResolutionKey, settings.resolution);
    // Written only when set, so an unset value leaves the stored choice as it is.
    if (settings.skipBlank)
        store.setValue(kSkipBlankKey, *settings.skipBlank);
    store.endGroup();
    // sync comes before the status check, so that a failed write shows up as a ScannerError.
    store.sync();
    if (store.status() != QSettings::NoError)
        throw ScannerError(
            QStringLiteral("The scanner settings cannot be saved in %1.").arg(store.fileName()));
}

SaneDevice::SaneDevice(const QString& name) : name_(name) {
    SANE_Handle handle = nullptr;
    // handle_ is set only after a successful open; otherwise the constructor throws and no
    // destructor runs.
    const SANE_Status status = api().open(name.toUtf8().constData(), &handle);
    if (status != SANE_STATUS_GOOD)
        throw ScannerError(QStringLiteral("The scanner %1 cannot be opened: %2")
                               .arg(name, QString::fromUtf8(api().strstatus(status))));
    handle_ = handle;
}

SaneDevice::~SaneDevice() {
    // Cancel comes before close so that any scan still running is ended.
    api().cancel(native(handle_));
    api().close(native(handle_));
}

QStringList SaneDevice::sources() const {
    return stringChoices(native(handle_), SANE_NAME_SCAN_SOURCE);
}
QString SaneDevice::source() const {
    return stringValue(native(handle_), SANE_NAME_SCAN_SOURCE);
}
QStringList SaneDevice::modes() const {
    return stringChoices(native(handle_), SANE_NAME_SCAN_MODE);
}
QString SaneDevice::mode() const {
    return stringValue(native(handle_), SANE_NAME_SCAN_MODE);
}

// In a word list, element 0 is the count and the values follow it. For a range of 75 to 600 with a
// current value of 300, the result is 75, 100, 150, 200, 300, 400, 600.
QList<int> SaneDevice::resolutions() const {
    const auto option = resolutionOption(native(handle_));
    if (!option)
        return {};
    const SANE_Option_Descriptor* d = option->descriptor;
    QList<int> values;
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
            values << toDpi(d, d->constraint.word_list[i]);
    } else {
        // With no constraint the bounds are 0 and INT_MAX, so every common value is offered.
        const int low = d->constraint_type == SANE_CONSTRAINT_RANGE ? toDpi(d, d->constraint.range->min) : 0;
        const int high =
            d->constraint_type == SANE_CONSTRAINT_RANGE ? toDpi(d, d->constraint.range->max) : INT_MAX;
        for (int dpi : kCommonResolutions)
            if (dpi >= low && dpi <= high)
                values << dpi;
        // The current value is added so that an uncommon one, such as 240, still appears in the
        // list.
        values << resolution();
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

int SaneDevice::resolution() const {
    const auto option = resolutionOption(native(handle_));
    SANE_Word word = 0;
    // Returns 0 when there is no option or the read fails; readPage then sets no page resolution.
    if (!option || api().control_option(native(handle_), option->index, SANE_ACTION_GET_VALUE, &word,
                                        nullptr) != SANE_STATUS_GOOD)
        return 0;
    return toDpi(option->descriptor, word);
}

void SaneDevice::apply(const ScanSettings& settings) {
    // "Automatic" is never sent to the device. Only the flag is set here, and the real source is
    // chosen when the scan starts.
    if (settings.source == kAutomaticSource) {
        if (!sourceChoices().contains(kAutomaticSource))
            throw ScannerError(
                QStringLiteral("The scanner does not offer source \"%1\".").arg(kAutomaticSource));
        automatic_ = true;
    } else if (!settings.source.isEmpty()) {
        setString(native(handle_), SANE_NAME_SCAN_SOURCE, settings.source);
        automatic_ = false;
    }
    if (!settings.mode.isEmpty())
        setString(native(handle_), SANE_NAME_SCAN_MODE, settings.mode);
    if (settings.resolution > 0) {
        const auto option = resolutionOption(native(handle_));
        if (!option || !SANE_OPTION_IS_SETTABLE(option->descriptor->cap))
            throw ScannerError(QStringLiteral("The scanner does not offer a choice of resolution."));
        // For a FIXED option, 300 dpi is sent as SANE_FIX(300).
        SANE_Word word =
            option->descriptor->type == SANE_TYPE_FIXED ? SANE_FIX(settings.resolution) : settings.resolution;
        check(api().control_option(native(handle_), option->index, SANE_ACTION_SET_VALUE, &word, nullptr));
    }
}

ScanSettings SaneDevice::settings() const {
    // skipBlank is the program's own choice, not a device value, so it is left unset here.
    return {automatic_ ? kAutomaticSource : source(), mode(), resolution(), std::nullopt};
}

void SaneDevice::applyRemembered() {
    const ScanSettings remembered = rememberedSettings(name_);
    // One at a time, in the order that lets a mode change the resolutions on offer.
    for (const ScanSettings& one :
         {ScanSettings{remembered.source, {}, 0, {}}, ScanSettings{{}, remembered.mode, 0, {}},
          ScanSettings{{}, {}, remembered.resolution, {}}}) {
        try {
            apply(one);
        } catch (const ScannerError&) {
            // The device no longer offers it: its own value stands.
        }
    }
}

namespace {
// Matched case-insensitively by name: "ADF Duplex" and "Automatic Document Feeder" count as
// feeders, while "Flatbed" does not.
bool isFeeder(const QString& source) {
    return source.contains(u"feeder", Qt::CaseInsensitive) || source.contains(u"adf", Qt::CaseInsensitive);
}
} // namespace

bool SaneDevice::feederSelected() const {
    return isFeeder(source());
}

QStringList SaneDevice::sourceChoices() const {
    QStringList choices = sources();
    // "Automatic" needs both kinds of source, because it chooses between them.
    const bool feeder = std::any_of(choices.cbegin(), choices.cend(), isFeeder);
    const bool other =
        std::any_of(choices.cbegin(), choices.cend(), [](const QString& s) { return !isFeeder(s); });
    if (feeder && other)
        choices.prepend(kAutomaticSource);
    return choices;
}

void SaneDevice::setText(const char* option, const QString& value) {
    setString(native(handle_), option, value);
}

// Leaves the source as it is when every source is a feeder.
void SaneDevice::selectFlatbed() {
    for (const QString& choice : sources())
        if (!isFeeder(choice)) {
            setString(native(handle_), SANE_NAME_SCAN_SOURCE, choice);
            return;
        }
}

// Returns true only when the sensor's state is unknown, in which case scanPages keeps the flatbed
// as a fallback; false means the sensor decided.
bool SaneDevice::selectAutomaticSource() {
    for (const QString& choice : sources())
        if (isFeeder(choice)) {
            setString(native(handle_), SANE_NAME_SCAN_SOURCE, choice);
            break;
        }
    // The paper sensor, where the backend has one (often only while the feeder is selected).
    const auto sensor = findOption(native(handle_), SANE_NAME_PAGE_LOADED);
    SANE_Bool loaded = SANE_FALSE;
    if (!sensor || sensor->descriptor->type != SANE_TYPE_BOOL ||
        api().control_option(native(handle_), sensor->index, SANE_ACTION_GET_VALUE, &loaded, nullptr) !=
            SANE_STATUS_GOOD)
        return true;
    if (!loaded)
        selectFlatbed();
    return false;
}

std::optional<QImage> SaneDevice::readPage(const ReadProgress& progress) {
    SANE_Handle handle = native(handle_);
    QImage page;
    // Each frame of a multi-frame page starts with its own sane_start. firstFrame only decides
    // whether NO_DOCS means an empty feeder.
    for (bool firstFrame = true;; firstFrame = false) {
        const SANE_Status status = api().start(handle);
        // NO_DOCS on a later frame does not count as an empty feeder, so check throws it as an
        // error.
        feederEmpty_ = status == SANE_STATUS_NO_DOCS && firstFrame;
        if (feederEmpty_ || status == SANE_STATUS_CANCELLED)
            return std::nullopt;
        check(status);
        SANE_Parameters parameters;
        check(api().get_parameters(handle, &parameters));
        // A page cancelled by progress is cancelled on the device as well; feederEmpty_ is false
        // then.
        if (!readFrame(handle, parameters, page, progress)) {
            api().cancel(handle);
            return std::nullopt;
        }
        if (page.isNull())
            return page;
        if (parameters.last_frame) {
            // The page keeps its scan resolution, so that its file says how large the paper was.
            if (const int dpi = resolution(); dpi > 0) {
                // 300 dpi / 0.0254 = 11811.02, which rounds to 11811 dots per metre.
                page.setDotsPerMeterX(qRound(dpi / 0.0254));
                page.setDotsPerMeterY(qRound(dpi / 0.0254));
            }
            return page;
        }
    }
}

void SaneDevice::endScan() {
    api().cancel(native(handle_));
}

int scanPages(SaneDevice& device, int source, const ScannerSource::PageAcquired& onPage,
              const ReadProgress& progress) {
    // This guard ends the scan on every way out of scanPages, exceptions included.
    struct EndScan {
        SaneDevice& device;
        ~EndScan() { device.endScan(); }
    } endScan{device};
    // The fallback applies only when "Automatic" is chosen and the device has no paper sensor.
    bool fallBack = device.automaticSource() && device.selectAutomaticSource();
    int pages = 0;
    for (;;) {
        // Read before each page: a flatbed page ends the loop after one page, even after the
        // fallback switched sources.
        const bool feeder = device.feederSelected();
        auto page = device.readPage(progress);
        // Only an empty feeder before the first page falls back, and only once; the loop then
        // reads from the flatbed.
        if (!page && fallBack && pages == 0 && device.feederWasEmpty()) {
            device.endScan();
            device.selectFlatbed();
            fallBack = false;
            continue;
        }
        // Ends the scan when the feeder runs empty after some pages or when progress cancels a
        // page.
        if (!page)
            break;
        ++pages;
        bool cancel = false;
        // An empty page, which is a null image, is handed over and counted too.
        onPage(source, *page, cancel);
        if (cancel || !feeder)
            break;
    }
    return pages;
}

namespace {
// Empty by default, in which case makeScannerSource builds the SANE source;
// setScannerSourceFactory replaces it.
ScannerSourceFactory& factory() {
    static ScannerSourceFactory instance;
    return instance;
}
} // namespace

std::unique_ptr<ScannerSource> makeSaneScannerSource() {
    return std::make_unique<SaneScannerSource>();
}

std::unique_ptr<ScannerSource> makeScannerSource() {
    return factory() ? factory()() : makeSaneScannerSource();
}

void setScannerSourceFactory(ScannerSourceFactory replacement) {
    factory() = std::move(replacement);
}

} // namespace platform
