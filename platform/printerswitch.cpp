#include "platform/printerswitch.h"

#include "platform/error.h"
#include "platform/filelock.h"
#include "platform/folders.h"
#include "platform/printers.h"
#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace platform {

namespace {

// A process is known by its id and its start time, so that an id used again by another
// process after a reboot or a long time does not count as the run that held the switch.
struct Holder {
    qint64 pid = 0;
    qint64 started = 0;
    QString printer;
};

struct Record {
    QString own;
    UserPrinterConfig ownConfig; // the user's own configuration before the first switch
    QList<Holder> holders;
};

const QString kOwnConfig = QStringLiteral("ownConfig");
const QString kFile = QStringLiteral("file");
const QString kFolder = QStringLiteral("folder");

QJsonValue configJson(const UserPrinterConfig& config) {
    if (!config.kept)
        return QJsonValue();
    return QJsonObject{
        {kFile, config.file ? QJsonValue(QString::fromLatin1(config.file->toBase64())) : QJsonValue()},
        {kFolder, config.folderExisted}};
}

UserPrinterConfig configFrom(const QJsonValue& value) {
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    const QJsonValue file = object.value(kFile);
    return {true,
            file.isString() ? std::optional(QByteArray::fromBase64(file.toString().toLatin1()))
                            : std::nullopt,
            object.value(kFolder).toBool()};
}

} // namespace

// Field 22 of /proc/PID/stat.
std::optional<qint64> processStartTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = stat.readAll();
    // The command name may hold blanks and brackets; the fields after it are plain.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    bool ok = false;
    const qint64 started = fields.value(19).toLongLong(&ok);
    return ok ? std::optional<qint64>(started) : std::nullopt;
}

namespace {

bool alive(const Holder& holder) {
    return processStartTicks(holder.pid) == holder.started;
}

Holder thisProcess(const QString& printer) {
    const qint64 pid = QCoreApplication::applicationPid();
    return {pid, processStartTicks(pid).value_or(0), printer};
}

// The record's side lock (its folder made first); every look at the record is made under it.
QString lockPathOf(const QString& record) {
    QDir().mkpath(QFileInfo(record).absolutePath());
    return record + QStringLiteral(".lock");
}

class RecordLock {
public:
    explicit RecordLock(const QString& record) : lock_(lockPathOf(record)) {
        if (!lock_.locked())
            throw PrintError(QStringLiteral("Cannot lock the record of the switched default printer %1")
                                 .arg(lock_.error()));
    }

private:
    FileLock lock_;
};

// A record that cannot be read counts as none: the worst that follows is the behaviour
// without it (the current default taken for the user's own).
Record load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    Record record;
    record.own = root.value(QStringLiteral("own")).toString();
    record.ownConfig = configFrom(root.value(kOwnConfig));
    for (const QJsonValue& value : root.value(QStringLiteral("runs")).toArray()) {
        const QJsonObject run = value.toObject();
        record.holders.append({run.value(QStringLiteral("pid")).toInteger(),
                               run.value(QStringLiteral("started")).toInteger(),
                               run.value(QStringLiteral("printer")).toString()});
    }
    return record;
}

void save(const QString& path, const Record& record) {
    if (record.holders.isEmpty()) {
        QFile::remove(path);
        return;
    }
    QJsonArray runs;
    for (const Holder& holder : record.holders)
        runs.append(QJsonObject{{QStringLiteral("pid"), holder.pid},
                                {QStringLiteral("started"), holder.started},
                                {QStringLiteral("printer"), holder.printer}});
    // Replaced whole by a new file, so a link planted at the name is replaced, never written through.
    try {
        replaceFile(path, QJsonDocument(QJsonObject{{QStringLiteral("own"), record.own},
                                                    {kOwnConfig, configJson(record.ownConfig)},
                                                    {QStringLiteral("runs"), runs}})
                              .toJson());
    } catch (const IoError& e) {
        throw PrintError(
            QStringLiteral("Cannot write the record of the switched default printer: %1").arg(e.message()));
    }
}

QList<Holder> liveHolders(const Record& record, qint64 except = 0) {
    QList<Holder> live;
    for (const Holder& holder : record.holders)
        if (holder.pid != except && alive(holder))
            live.append(holder);
    return live;
}

bool holdsPrinter(const QList<Holder>& holders, const QString& printer) {
    for (const Holder& holder : holders)
        if (holder.printer == printer)
            return true;
    return false;
}

// Puts the user's own default back, unless the default now is none of the switched printers
// (the user chose another one meanwhile, which stays). Whether it did.
bool restoreOwn(const Record& record) {
    if (record.own.isEmpty() || !holdsPrinter(record.holders, printers().defaultPrinter()))
        return false;
    printers().restoreDefaultPrinter(record.own, record.ownConfig);
    return true;
}

} // namespace

DefaultPrinterSwitch::DefaultPrinterSwitch(QString recordPath) : path_(std::move(recordPath)) {}

QString DefaultPrinterSwitch::ownDefault() const {
    // Read without the lock: every write replaces the record whole (renamed into place), so a
    // read sees one state or the next, and a look (the dry run) neither waits on the runs that
    // hold the lock nor makes its lock file.
    const Record record = load(path_);
    return liveHolders(record).isEmpty() ? QString() : record.own;
}

void DefaultPrinterSwitch::hold(const QString& printer) {
    const RecordLock lock(path_);
    Record record = load(path_);
    const Holder self = thisProcess(printer);
    QList<Holder> live = liveHolders(record, self.pid);
    if (live.isEmpty()) {
        restoreOwn(record);
        record.own = printers().defaultPrinter();
        record.ownConfig = printers().userConfig();
    }
    live.append(self);
    record.holders = live;
    save(path_, record);
    printers().setDefaultPrinter(printer);
}

void DefaultPrinterSwitch::release() {
    const RecordLock lock(path_);
    Record record = load(path_);
    const QList<Holder> others = liveHolders(record, QCoreApplication::applicationPid());
    if (others.isEmpty()) {
        restoreOwn(record);
        record.holders.clear();
    } else {
        // The default follows a run that still holds a switch, never one that has ended.
        const QString current = printers().defaultPrinter();
        if (holdsPrinter(record.holders, current) && !holdsPrinter(others, current))
            printers().setDefaultPrinter(others.last().printer);
        record.holders = others;
    }
    save(path_, record);
}

QString DefaultPrinterSwitch::undoStale() {
    if (!QFile::exists(path_))
        return {};
    const RecordLock lock(path_);
    Record record = load(path_);
    if (record.holders.isEmpty() || !liveHolders(record).isEmpty())
        return {};
    const bool restored = restoreOwn(record);
    const QString own = record.own;
    record.holders.clear();
    save(path_, record);
    return restored ? own : QString();
}

QString defaultSwitchRecordPath() {
    return userStateFolder() + QStringLiteral("/default-printer.json");
}

DefaultPrinterSwitch& defaultPrinterSwitch() {
    static DefaultPrinterSwitch instance(defaultSwitchRecordPath());
    return instance;
}

} // namespace platform
