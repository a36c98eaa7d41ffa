#include "platform/printers.h"

#include "platform/safefile.h"
#include "platform/userstore.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QScopeGuard>
#include <QSizeF>

// Only for the types and signatures: the library itself is opened on first use.
#include <cups/cups.h>
#include <cups/pwg.h>

#include <mutex>
#include <optional>
#include <span>

#include <sys/socket.h>

namespace platform {

namespace {

const QString kDefaultKeyword = QStringLiteral("Default");
const QString kDestKeyword = QStringLiteral("Dest");
constexpr double kBrowserDefaultMarginInches = 0.75;

// The user's own lpoptions file, which CUPS reads after the system's; what lpoptions -d edits.
QString userLpoptionsPath() {
    return QDir::homePath() + QStringLiteral("/.cups/lpoptions");
}

// The user's lpoptions as stored; nullopt when there is none.
std::optional<QByteArray> readLpoptions() {
    const QString path = userLpoptionsPath();
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw PrintError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// Replaced, never written through: a link planted at the name is not followed.
void writeLpoptions(const QByteArray& bytes) {
    try {
        replaceFile(userLpoptionsPath(), bytes);
    } catch (const IoError& error) {
        throw PrintError(error.message());
    }
}

// The few CUPS functions the printers use. Linking libcups would load it and the many
// libraries it needs into every start of every program, though most runs never print.
struct CupsApi {
    decltype(&::cupsGetDests2) getDests2 = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsGetDest) getDest = nullptr;
    decltype(&::cupsPrintFile2) printFile2 = nullptr;
    decltype(&::cupsLastError) lastError = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    decltype(&::cupsServer) server = nullptr;
    decltype(&::ippPort) port = nullptr;
    decltype(&::cupsEncryption) encryption = nullptr;
    decltype(&::httpConnect2) connect = nullptr;
    decltype(&::httpClose) close = nullptr;
    decltype(&::httpSetTimeout) setTimeout = nullptr;
    decltype(&::cupsGetOption) getOption = nullptr;
    decltype(&::pwgMediaForPWG) mediaForPwg = nullptr;
    decltype(&::pwgMediaForLegacy) mediaForLegacy = nullptr;
    decltype(&::pwgMediaForPPD) mediaForPpd = nullptr;
    decltype(&::ippNewRequest) newRequest = nullptr;
    decltype(&::ippAddString) addString = nullptr;
    decltype(&::ippAddStrings) addStrings = nullptr;
    decltype(&::cupsDoRequest) doRequest = nullptr;
    decltype(&::ippFindAttribute) findAttribute = nullptr;
    decltype(&::ippGetString) getString = nullptr;
    decltype(&::ippGetInteger) getInteger = nullptr;
    decltype(&::ippGetBoolean) getBoolean = nullptr;
    decltype(&::ippGetCount) getCount = nullptr;
    decltype(&::ippGetStatusCode) statusCode = nullptr;
    decltype(&::ippDelete) deleteIpp = nullptr;
    decltype(&::httpAssembleURI) assembleUri = nullptr;
    decltype(&::cupsGetJobs2) getJobs2 = nullptr;
    decltype(&::cupsFreeJobs) freeJobs = nullptr;
};

PrintError cupsUnavailable(const QLibrary& library) {
    return PrintError(
        QStringLiteral("The print system (CUPS) is not available: %1").arg(library.errorString()));
}

// Opens the library (it stays loaded for the life of the process) and resolves the functions;
// a missing library or function is a PrintError that names it.
CupsApi loadCups(const QString& libraryFile) {
    QLibrary library(libraryFile);
    if (!library.load())
        throw cupsUnavailable(library);
    CupsApi api;
    const auto resolve = [&library](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        if (!function)
            throw cupsUnavailable(library);
    };
    resolve(api.getDests2, "cupsGetDests2");
    resolve(api.freeDests, "cupsFreeDests");
    resolve(api.getDest, "cupsGetDest");
    resolve(api.printFile2, "cupsPrintFile2");
    resolve(api.lastError, "cupsLastError");
    resolve(api.lastErrorString, "cupsLastErrorString");
    resolve(api.server, "cupsServer");
    resolve(api.port, "ippPort");
    resolve(api.encryption, "cupsEncryption");
    resolve(api.connect, "httpConnect2");
    resolve(api.close, "httpClose");
    resolve(api.setTimeout, "httpSetTimeout");
    resolve(api.getOption, "cupsGetOption");
    resolve(api.mediaForPwg, "pwgMediaForPWG");
    resolve(api.mediaForLegacy, "pwgMediaForLegacy");
    resolve(api.mediaForPpd, "pwgMediaForPPD");
    resolve(api.newRequest, "ippNewRequest");
    resolve(api.addString, "ippAddString");
    resolve(api.addStrings, "ippAddStrings");
    resolve(api.doRequest, "cupsDoRequest");
    resolve(api.findAttribute, "ippFindAttribute");
    resolve(api.getString, "ippGetString");
    resolve(api.getInteger, "ippGetInteger");
    resolve(api.getBoolean, "ippGetBoolean");
    resolve(api.getCount, "ippGetCount");
    resolve(api.statusCode, "ippGetStatusCode");
    resolve(api.deleteIpp, "ippDelete");
    resolve(api.assembleUri, "httpAssembleURI");
    resolve(api.getJobs2, "cupsGetJobs2");
    resolve(api.freeJobs, "cupsFreeJobs");
    return api;
}

// One connection to the print system for one request, bounded in time: a daemon that is
// stopped or hung must not hold the program (or a window waiting for the list) for minutes.
class CupsConnection {
public:
    CupsConnection(const CupsApi& api, int limitMs) : api_(api), deadline_(limitMs) {
        int cancel = 0;
        http_ = api.connect(api.server(), api.port(), nullptr, AF_UNSPEC, api.encryption(), 1,
                            std::max(1, int(deadline_.remainingTime())), &cancel);
        if (!http_)
            throw PrintSystemNotAnsweringError(kPrintSystemNotAnsweringMessage);
        // Asked again after every quiet half second: go on waiting while time is left.
        api.setTimeout(http_, 0.5, &CupsConnection::keepWaiting, this);
    }
    ~CupsConnection() { api_.close(http_); }
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    http_t* http() const { return http_; }
    // Throws when the daemon ran out of time or could not be reached during the request.
    void checkAnswered() const {
        const ipp_status_t status = api_.lastError();
        if (timedOut_ || status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
            status == IPP_STATUS_ERROR_INTERNAL)
            throw PrintSystemNotAnsweringError(kPrintSystemNotAnsweringMessage);
    }

private:
    static int keepWaiting(http_t*, void* self) {
        auto* connection = static_cast<CupsConnection*>(self);
        if (!connection->deadline_.hasExpired())
            return 1;
        connection->timedOut_ = true;
        return 0;
    }

    const CupsApi& api_;
    QDeadlineTimer deadline_;
    http_t* http_ = nullptr;
    bool timedOut_ = false;
};

// The destinations of the user (printers and the lpoptions default), freed with the object.
class CupsDests {
public:
    CupsDests(const CupsApi& api, const CupsConnection& connection) : api_(api) {
        count_ = api.getDests2(connection.http(), &dests_);
        if (count_ == 0)
            connection.checkAnswered();
    }
    ~CupsDests() { api_.freeDests(count_, dests_); }
    CupsDests(const CupsDests&) = delete;
    CupsDests& operator=(const CupsDests&) = delete;

    std::span<cups_dest_t> all() const { return {dests_, std::size_t(count_)}; }
    // The named printer (not an instance of it), or the default when name is null.
    cups_dest_t* find(const char* name) const { return api_.getDest(name, nullptr, count_, dests_); }

private:
    const CupsApi& api_;
    cups_dest_t* dests_ = nullptr;
    int count_ = 0;
};

// CUPS destinations, read afresh on every call so that lpoptions changes are seen at once.
// Safe to use from a second thread: each call has its own connection.
class CupsPrinters final : public Printers {
public:
    explicit CupsPrinters(QString libraryFile) : libraryFile_(std::move(libraryFile)) {}

    QStringList names() override {
        const CupsApi& api = cups();
        const CupsConnection connection(api, kCupsAnswerLimitMs);
        const CupsDests dests(api, connection);
        QStringList result;
        for (const cups_dest_t& dest : dests.all())
            if (!dest.instance)
                result.append(QString::fromUtf8(dest.name));
        return result;
    }

    QString defaultPrinter() override {
        const CupsApi& api = cups();
        const CupsConnection connection(api, kCupsAnswerLimitMs);
        const CupsDests dests(api, connection);
        const cups_dest_t* dest = dests.find(nullptr);
        return dest ? QString::fromUtf8(dest->name) : QString();
    }

    // Edits the user's lpoptions directly rather than through cupsSetDests: run as root,
    // CUPS would write the machine-wide file instead of the user's.
    void setDefaultPrinter(const QString& name) override {
        const QString path = userLpoptionsPath();
        const QString folder = QFileInfo(path).path();
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
            // As CUPS makes it: the user's printer options are the user's alone.
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        writeLpoptions(
            lpoptionsWithDefault(QString::fromUtf8(readLpoptions().value_or(QByteArray())), name).toUtf8());
    }

    UserPrinterConfig userConfig() override {
        return {true, readLpoptions(), QFileInfo::exists(QFileInfo(userLpoptionsPath()).path())};
    }

    void restoreDefaultPrinter(const QString& own, const UserPrinterConfig& found) override {
        if (!found.kept) {
            setDefaultPrinter(own);
            return;
        }
        const QString path = userLpoptionsPath();
        const QString before = QString::fromUtf8(found.file.value_or(QByteArray()));
        const QString restored =
            lpoptionsRestored(QString::fromUtf8(readLpoptions().value_or(QByteArray())), before);
        if (restored == lpoptionsRestored(before, before)) {
            // The user's lines as they were: the file exactly as found, or none.
            if (found.file) {
                writeLpoptions(*found.file);
            } else {
                if (QFile::exists(path) && !QFile::remove(path))
                    throw PrintError(QStringLiteral("Cannot remove %1").arg(path));
                if (!found.folderExisted)
                    QDir().rmdir(QFileInfo(path).path()); // only when nothing else is in it
            }
            return;
        }
        // The user changed other lines meanwhile; those stay.
        writeLpoptions(restored.toUtf8());
    }

    int printPdf(const QString& printer, const QString& path, const QString& title) override {
        const CupsApi& api = cups();
        const CupsConnection connection(api, kCupsAnswerLimitMs);
        const QByteArray file = QFile::encodeName(path);
        const int job = api.printFile2(connection.http(), printer.toUtf8().constData(), file.constData(),
                                       title.toUtf8().constData(), 0, nullptr);
        if (job == 0) {
            connection.checkAnswered();
            throw PrintError(QStringLiteral("Cannot print on %1: %2")
                                 .arg(printer, QString::fromUtf8(api.lastErrorString())));
        }
        return job;
    }

    // The medium a job gets when it asks for none: the queue's "media" default, which the
    // print system fills from the printer's media-default (its PPD's page size, its own
    // attributes or what the administrator set), as a PWG, legacy or PPD media name.
    std::optional<QPageSize> defaultMedia(const QString& printer) override {
        const CupsApi& api = cups();
        const CupsConnection connection(api, kCupsAnswerLimitMs);
        const CupsDests dests(api, connection);
        const cups_dest_t* dest = dests.find(printer.toUtf8().constData());
        const char* media = dest ? api.getOption("media", dest->num_options, dest->options) : nullptr;
        if (!media)
            return std::nullopt;
        const QByteArray name = QByteArray(media).split(',').first();
        const pwg_media_t* size = api.mediaForPwg(name.constData());
        if (!size)
            size = api.mediaForLegacy(name.constData());
        if (!size)
            size = api.mediaForPpd(name.constData());
        if (!size || size->width <= 0 || size->length <= 0)
            return std::nullopt;
        return QPageSize(QSizeF(size->width / 100.0, size->length / 100.0), QPageSize::Millimeter,
                         QString::fromUtf8(name), QPageSize::ExactMatch);
    }

    // One Get-Printer-Attributes request for the state, its reasons and message (the list of
    // destinations carries no message), and one Get-Jobs for the jobs still to print.
    std::optional<QueueState> queueState(const QString& printer) override {
        const CupsApi& api = cups();
        const CupsConnection connection(api, kCupsAnswerLimitMs);
        const QByteArray name = printer.toUtf8();
        char uri[1024];
        if (api.assembleUri(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", 0,
                            QByteArray("/printers/" + name).constData()) != HTTP_URI_STATUS_OK)
            return std::nullopt;
        ipp_t* request = api.newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        api.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        static const char* const wanted[] = {"printer-state", "printer-state-message",
                                             "printer-state-reasons", "printer-is-accepting-jobs"};
        api.addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       int(std::size(wanted)), nullptr, wanted);
        ipp_t* answer = api.doRequest(connection.http(), request, "/"); // frees the request
        const auto freeAnswer = qScopeGuard([&] {
            if (answer)
                api.deleteIpp(answer);
        });
        if (!answer)
            connection.checkAnswered();
        if (!answer || api.statusCode(answer) > IPP_STATUS_OK_EVENTS_COMPLETE)
            return std::nullopt;
        ipp_attribute_t* state = api.findAttribute(answer, "printer-state", IPP_TAG_ENUM);
        if (!state)
            return std::nullopt;
        QueueState result;
        result.stopped = api.getInteger(state, 0) == IPP_PSTATE_STOPPED;
        if (ipp_attribute_t* accepting =
                api.findAttribute(answer, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
            result.accepting = api.getBoolean(accepting, 0) != 0;
        if (ipp_attribute_t* message = api.findAttribute(answer, "printer-state-message", IPP_TAG_TEXT))
            result.message = QString::fromUtf8(api.getString(message, 0, nullptr)).trimmed();
        if (ipp_attribute_t* reasons = api.findAttribute(answer, "printer-state-reasons", IPP_TAG_KEYWORD)) {
            for (int i = 0; i < api.getCount(reasons); ++i) {
                const QString reason = QString::fromUtf8(api.getString(reasons, i, nullptr));
                if (reason != u"none")
                    result.reasons.append(reason);
            }
        }
        cups_job_t* jobs = nullptr;
        const int count = api.getJobs2(connection.http(), &jobs, name.constData(), 0, CUPS_WHICHJOBS_ACTIVE);
        if (count < 0)
            connection.checkAnswered();
        for (int i = 0; i < count; ++i) {
            ++result.waitingJobs;
            result.heldJobs += jobs[i].state == IPP_JSTATE_HELD;
        }
        if (count > 0)
            api.freeJobs(count, jobs);
        return result;
    }

private:
    const CupsApi& cups() {
        const std::lock_guard lock(mutex_);
        if (!api_)
            api_ = loadCups(libraryFile_);
        return *api_;
    }

    QString libraryFile_;
    std::mutex mutex_;
    std::optional<CupsApi> api_;
};

std::shared_ptr<Printers>& current() {
    static std::shared_ptr<Printers> instance;
    return instance;
}

std::unique_ptr<PrinterSelection>& currentSelection() {
    static std::unique_ptr<PrinterSelection> instance;
    return instance;
}

} // namespace

void Printers::setDefaultPrinter(const QString& name) {
    throw PrintError(QStringLiteral("Cannot make %1 the default printer").arg(name));
}

int Printers::printPdf(const QString& printer, const QString&, const QString&) {
    throw PrintError(QStringLiteral("Cannot print on %1").arg(printer));
}

Printers& printers() {
    return *sharedPrinters();
}

std::shared_ptr<Printers> sharedPrinters() {
    auto& instance = current();
    if (!instance)
        instance = makeCupsPrinters();
    return instance;
}

void setPrinters(std::unique_ptr<Printers> replacement) {
    current() = std::move(replacement);
}

std::optional<QPageSize> Printers::defaultMedia(const QString&) {
    return std::nullopt;
}

std::optional<QueueState> Printers::queueState(const QString&) {
    return std::nullopt;
}

std::unique_ptr<Printers> makeCupsPrinters(const QString& libraryFile) {
    return std::make_unique<CupsPrinters>(libraryFile);
}

namespace {

// One line of an lpoptions file: "Dest" or "Default", the destination, its options.
struct LpoptionsLine {
    QString text;
    QString dest;
    QString rest; // the destination and its options
    bool isDefault = false;
    bool isDest = false;

    explicit LpoptionsLine(const QString& line)
        : text(line), dest(line.section(u' ', 1, 1)), rest(line.section(u' ', 1)) {
        const QString keyword = line.section(u' ', 0, 0);
        isDefault = keyword.compare(kDefaultKeyword, Qt::CaseInsensitive) == 0;
        isDest = isDefault || keyword.compare(kDestKeyword, Qt::CaseInsensitive) == 0;
    }
};

QList<LpoptionsLine> lpoptionsLines(const QString& text) {
    QList<LpoptionsLine> lines;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        lines.append(LpoptionsLine(line));
    return lines;
}

QString joinLines(const QStringList& lines) {
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}

} // namespace

QString lpoptionsRestored(const QString& now, const QString& found) {
    QStringList had;
    QString ownDefault;
    for (const LpoptionsLine& line : lpoptionsLines(found)) {
        if (line.isDest)
            had.append(line.dest.toLower());
        if (line.isDefault)
            ownDefault = line.dest;
    }
    QStringList lines;
    for (const LpoptionsLine& line : lpoptionsLines(now)) {
        if (!line.isDest) {
            lines.append(line.text);
        } else if (!had.contains(line.dest.toLower()) && line.rest == line.dest) {
            continue; // added by a switch
        } else {
            const bool wasDefault = line.dest.compare(ownDefault, Qt::CaseInsensitive) == 0;
            lines.append((wasDefault ? kDefaultKeyword : kDestKeyword) + u' ' + line.rest);
        }
    }
    return joinLines(lines);
}

QString lpoptionsWithDefault(const QString& text, const QString& name) {
    QStringList lines;
    bool found = false;
    for (const LpoptionsLine& line : lpoptionsLines(text)) {
        if (line.isDest && line.dest.compare(name, Qt::CaseInsensitive) == 0) {
            lines.append(kDefaultKeyword + u' ' + line.rest);
            found = true;
        } else if (line.isDefault) {
            lines.append(kDestKeyword + u' ' + line.rest);
        } else {
            lines.append(line.text);
        }
    }
    if (!found)
        lines.append(kDefaultKeyword + u' ' + name);
    return lines.join(u'\n') + u'\n';
}

int PrinterSelection::index() {
    if (!set_)
        setToDefault();
    return index_;
}

void PrinterSelection::setToDefault() {
    list_ = printers().names();
    const QString name = printers().defaultPrinter();
    const int position = name.isEmpty() ? -1 : int(list_.indexOf(name));
    if (position < 0)
        throw NoDefaultPrinterError(kNoDefaultPrinterMessage);
    index_ = position;
    set_ = true;
}

PrinterSelection& printerSelection() {
    auto& instance = currentSelection();
    if (!instance)
        instance = std::make_unique<PrinterSelection>();
    return *instance;
}

void resetPrinterSelection() {
    currentSelection().reset();
}

double pageSetupMargin(const QString& stored) {
    QString text = stored.trimmed();
    text.replace(u',', u'.');
    bool ok = false;
    const double inches = text.toDouble(&ok);
    return ok && inches >= 0 ? inches : kBrowserDefaultMarginInches;
}

PageSetup readPageSetup() {
    PageSetup setup;
    const auto key = userStore().openKey(kPageSetupKey, false);
    const auto value = [&key](const QString& name) { return key ? key->readString(name) : QString(); };
    setup.header = value(pagesetup::header);
    setup.footer = value(pagesetup::footer);
    setup.marginsInches = QMarginsF(
        pageSetupMargin(value(pagesetup::marginLeft)), pageSetupMargin(value(pagesetup::marginTop)),
        pageSetupMargin(value(pagesetup::marginRight)), pageSetupMargin(value(pagesetup::marginBottom)));
    return setup;
}

} // namespace platform
