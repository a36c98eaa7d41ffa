#include "platform/userstore.h"

#include "platform/error.h"
#include "platform/filelock.h"
#include "platform/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>

#include <vector>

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

// The text of the JSON string token at text[begin] (its opening quote); end is set past its
// closing quote.
QString jsonStringAt(QByteArrayView text, qsizetype begin, qsizetype& end) {
    qsizetype i = begin + 1;
    while (i < text.size() && text[i] != '"')
        i += text[i] == '\\' ? 2 : 1;
    end = i + 1;
    const QByteArray token = QByteArray("[") + text.sliced(begin, std::min(end, text.size()) - begin) + ']';
    return QJsonDocument::fromJson(token).array().at(0).toString();
}

// A member name given twice in one object of valid JSON text, at any depth. The JSON parser
// silently keeps one of the two, so the next write would lose the other.
std::optional<QString> memberGivenTwice(QByteArrayView text) {
    struct Level {
        bool object = false;
        bool expectName = false;
        QSet<QString> names;
    };
    std::vector<Level> levels;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            qsizetype end = i;
            const QString name = jsonStringAt(text, i, end);
            if (!levels.empty() && levels.back().object && levels.back().expectName) {
                if (levels.back().names.contains(name))
                    return name;
                levels.back().names.insert(name);
                levels.back().expectName = false;
            }
            i = end - 1;
        } else if (c == '{' || c == '[') {
            levels.push_back({c == '{', c == '{', {}});
        } else if ((c == '}' || c == ']') && !levels.empty()) {
            levels.pop_back();
        } else if (c == ',' && !levels.empty() && levels.back().object) {
            levels.back().expectName = true;
        }
    }
    return std::nullopt;
}

// Why a parsed store cannot be kept as it is; empty when it can.
QString storeShapeProblem(const QByteArray& data, const QJsonDocument& doc) {
    if (!doc.isObject())
        return QStringLiteral("not a JSON object");
    const QJsonObject root = doc.object();
    for (auto it = root.constBegin(); it != root.constEnd(); ++it)
        if (!it->isObject())
            return QStringLiteral("the key '%1' does not hold named values").arg(it.key());
    if (const auto twice = memberGivenTwice(data))
        return QStringLiteral("'%1' is given twice").arg(*twice);
    return {};
}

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
        if (!QFileInfo::exists(path_)) // a link to nothing, too: the write replaces it
            return {};
        if (!file.open(QIODevice::ReadOnly))
            throw StoreError(
                QStringLiteral("Cannot read the settings store %1: %2").arg(path_, file.errorString()));
        const QByteArray data = file.readAll();
        if (data.trimmed().isEmpty())
            return {};
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
        // A key given twice or holding something else than values would lose values at the
        // next write, just as an unreadable file would.
        const QString problem =
            error.error != QJsonParseError::NoError ? error.errorString() : storeShapeProblem(data, doc);
        if (!problem.isEmpty())
            throw StoreDamagedError(QStringLiteral("The settings store %1 is damaged (%2); it is left "
                                                   "unchanged until it is repaired or removed.")
                                        .arg(path_, problem));
        return doc.object();
    }

    template <class F> void update(F&& change) {
        const QString dir = QFileInfo(path_).absolutePath();
        if (!QDir().mkpath(dir))
            throw StoreError(QStringLiteral("Cannot create the folder %1 of the settings store").arg(dir));
        const FileLock lock(path_ + QStringLiteral(".lock"));
        if (!lock.locked())
            throw StoreError(QStringLiteral("Cannot lock the settings store %1").arg(lock.error()));
        QJsonObject root = load(); // throws on a damaged file, which is then never overwritten
        change(root);
        // A new file, fsync and rename: readers see the old or the new file, and a link planted
        // at the name is replaced rather than written through.
        try {
            replaceFile(path_, QJsonDocument(root).toJson(QJsonDocument::Indented));
        } catch (const IoError& e) {
            throw StoreError(QStringLiteral("Cannot write the settings store: %1").arg(e.message()));
        }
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
