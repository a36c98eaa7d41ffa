#include "platform/printers.h"

#include "platform/userstore.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QSaveFile>

// Only for the types and signatures: the library itself is opened on first use.
#include <cups/cups.h>

#include <optional>

namespace platform {

namespace {

const QString kDefaultKeyword = QStringLiteral("Default");
const QString kDestKeyword = QStringLiteral("Dest");
constexpr double kBrowserDefaultMarginInches = 0.75;

// The user's own lpoptions file, which CUPS reads after the system's; what lpoptions -d edits.
QString userLpoptionsPath() {
    return QDir::homePath() + QStringLiteral("/.cups/lpoptions");
}

// The few CUPS functions the printers use. Linking libcups would load it and the many
// libraries it needs into every start of every program, though most runs never print.
struct CupsApi {
    decltype(&::cupsGetDests2) getDests2 = nullptr;
    decltype(&::cupsFreeDests) freeDests = nullptr;
    decltype(&::cupsGetDest) getDest = nullptr;
    decltype(&::cupsPrintFile2) printFile2 = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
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
    resolve(api.lastErrorString, "cupsLastErrorString");
    return api;
}

// CUPS destinations, read afresh on every call so that lpoptions changes are seen at once.
class CupsPrinters final : public Printers {
public:
    explicit CupsPrinters(QString libraryFile) : libraryFile_(std::move(libraryFile)) {}

    QStringList names() override {
        const CupsApi& api = cups();
        QStringList result;
        cups_dest_t* dests = nullptr;
        const int count = api.getDests2(CUPS_HTTP_DEFAULT, &dests);
        for (int i = 0; i < count; ++i)
            if (!dests[i].instance)
                result.append(QString::fromUtf8(dests[i].name));
        api.freeDests(count, dests);
        return result;
    }

    QString defaultPrinter() override {
        const CupsApi& api = cups();
        cups_dest_t* dests = nullptr;
        const int count = api.getDests2(CUPS_HTTP_DEFAULT, &dests);
        QString name;
        if (const cups_dest_t* dest = api.getDest(nullptr, nullptr, count, dests))
            name = QString::fromUtf8(dest->name);
        api.freeDests(count, dests);
        return name;
    }

    // Edits the user's lpoptions directly rather than through cupsSetDests: run as root,
    // CUPS would write the machine-wide file instead of the user's.
    void setDefaultPrinter(const QString& name) override {
        const QString path = userLpoptionsPath();
        QString text;
        if (QFile existing(path); existing.exists()) {
            if (!existing.open(QIODevice::ReadOnly))
                throw PrintError(QStringLiteral("Cannot read %1: %2").arg(path, existing.errorString()));
            text = QString::fromUtf8(existing.readAll());
        }
        const QString folder = QFileInfo(path).path();
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
            // As CUPS makes it: the user's printer options are the user's alone.
            QFile::setPermissions(folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(lpoptionsWithDefault(text, name).toUtf8()) < 0 ||
            !file.commit())
            throw PrintError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }

    int printPdf(const QString& printer, const QString& path, const QString& title) override {
        const CupsApi& api = cups();
        const QByteArray file = QFile::encodeName(path);
        const int job = api.printFile2(CUPS_HTTP_DEFAULT, printer.toUtf8().constData(), file.constData(),
                                       title.toUtf8().constData(), 0, nullptr);
        if (job == 0)
            throw PrintError(QStringLiteral("Cannot print on %1: %2")
                                 .arg(printer, QString::fromUtf8(api.lastErrorString())));
        return job;
    }

private:
    const CupsApi& cups() {
        if (!api_)
            api_ = loadCups(libraryFile_);
        return *api_;
    }

    QString libraryFile_;
    std::optional<CupsApi> api_;
};

std::unique_ptr<Printers>& current() {
    static std::unique_ptr<Printers> instance;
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
    auto& instance = current();
    if (!instance)
        instance = makeCupsPrinters();
    return *instance;
}

void setPrinters(std::unique_ptr<Printers> replacement) {
    current() = std::move(replacement);
}
std::unique_ptr<Printers> makeCupsPrinters(const QString& libraryFile) {
    return std::make_unique<CupsPrinters>(libraryFile);
}

QString lpoptionsWithDefault(const QString& text, const QString& name) {
    QStringList lines;
    bool found = false;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString keyword = line.section(u' ', 0, 0);
        const QString dest = line.section(u' ', 1, 1);
        const QString rest = line.section(u' ', 1);
        const bool isDefault = keyword.compare(kDefaultKeyword, Qt::CaseInsensitive) == 0;
        const bool isDest = isDefault || keyword.compare(kDestKeyword, Qt::CaseInsensitive) == 0;
        if (isDest && dest.compare(name, Qt::CaseInsensitive) == 0) {
            lines.append(kDefaultKeyword + u' ' + rest);
            found = true;
        } else if (isDefault) {
            lines.append(kDestKeyword + u' ' + rest);
        } else {
            lines.append(line);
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
