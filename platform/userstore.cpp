#include "platform/userstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

std::optional<QString> StoreKey::value(const QString& name) const {
    const auto it = values_.constFind(name);
    if (it == values_.constEnd())
        return std::nullopt;
    if (!it->isString())
        throw StoreError(QStringLiteral("Invalid data type for '%1'").arg(name));
    return it->toString();
}

namespace {

// Holds an exclusive advisory lock on a side file for the life of the object, so that
// read-modify-write cycles of several processes never interleave.
class FileLock {
public:
    explicit FileLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            throw StoreError(QStringLiteral("Cannot lock the settings store %1: %2")
                                 .arg(path, QString::fromLocal8Bit(strerror(errno))));
    }
    ~FileLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

class JsonFileStore final : public UserStore {
public:
    explicit JsonFileStore(QString path) : path_(std::move(path)) {}

    std::optional<StoreKey> openKey(const QString& key, bool create) override {
        QJsonObject root = load();
        if (!root.contains(key)) {
            if (!create)
                return std::nullopt;
            try {
                update([&](QJsonObject& r) {
                    if (!r.contains(key))
                        r.insert(key, QJsonObject());
                });
            } catch (const StoreDamagedError&) {
                throw;
            } catch (const StoreError&) {
                return std::nullopt; // cannot be created: reads as a missing key
            }
            root = load();
        }
        return StoreKey(key, root.value(key).toObject());
    }

    void writeString(const QString& key, const QString& name, const QString& value) override {
        try {
            update([&](QJsonObject& root) {
                QJsonObject values = root.value(key).toObject();
                values.insert(name, value);
                root.insert(key, values);
            });
        } catch (const StoreDamagedError&) {
            throw;
        } catch (const StoreError& e) {
            throw StoreError(QStringLiteral("Failed to set data for '%1': %2").arg(name, e.message()));
        }
    }

private:
    QJsonObject load() const {
        QFile file(path_);
        if (!file.exists())
            return {};
        if (!file.open(QIODevice::ReadOnly))
            throw StoreError(
                QStringLiteral("Cannot read the settings store %1: %2").arg(path_, file.errorString()));
        const QByteArray data = file.readAll();
        if (data.trimmed().isEmpty())
            return {};
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw StoreDamagedError(
                QStringLiteral("The settings store %1 is damaged (%2); it is left unchanged until it "
                               "is repaired or removed.")
                    .arg(path_, error.error != QJsonParseError::NoError
                                    ? error.errorString()
                                    : QStringLiteral("not a JSON object")));
        return doc.object();
    }

    template <class F> void update(F&& change) {
        const QString dir = QFileInfo(path_).absolutePath();
        if (!QDir().mkpath(dir))
            throw StoreError(QStringLiteral("Cannot create the folder %1 of the settings store").arg(dir));
        FileLock lock(path_ + QStringLiteral(".lock"));
        QJsonObject root = load(); // throws on a damaged file, which is then never overwritten
        change(root);
        QSaveFile out(path_); // temp file, fsync and rename: readers see the old or the new file
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !out.commit())
            throw StoreError(
                QStringLiteral("Cannot write the settings store %1: %2").arg(path_, out.errorString()));
    }

    QString path_;
};

class MemoryStore final : public UserStore {
public:
    explicit MemoryStore(QJsonObject root) : root_(std::move(root)) {}

    std::optional<StoreKey> openKey(const QString& key, bool create) override {
        if (!root_.contains(key)) {
            if (!create)
                return std::nullopt;
            root_.insert(key, QJsonObject());
        }
        return StoreKey(key, root_.value(key).toObject());
    }

    void writeString(const QString& key, const QString& name, const QString& value) override {
        QJsonObject values = root_.value(key).toObject();
        values.insert(name, value);
        root_.insert(key, values);
    }

private:
    QJsonObject root_;
};

std::unique_ptr<UserStore>& currentStore() {
    static std::unique_ptr<UserStore> store;
    return store;
}

} // namespace

QString defaultStorePath() {
    const QString fromEnv = qEnvironmentVariable("ORIVEX_REGISTRY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/orivex/registry.json");
}

std::unique_ptr<UserStore> makeJsonFileStore(const QString& path) {
    return std::make_unique<JsonFileStore>(path);
}

std::unique_ptr<UserStore> makeMemoryStore(QJsonObject root) {
    return std::make_unique<MemoryStore>(std::move(root));
}

UserStore& userStore() {
    auto& store = currentStore();
    if (!store)
        store = makeJsonFileStore(defaultStorePath());
    return *store;
}

void setUserStore(std::unique_ptr<UserStore> store) {
    currentStore() = std::move(store);
}

} // namespace platform
