#pragma once

#include "platform/error.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace platform {

// The store refused a read or write.
class StoreError : public Error {
public:
    using Error::Error;
};

// The store's file is not valid JSON; it is left untouched.
class StoreDamagedError : public StoreError {
public:
    using StoreError::StoreError;
};

// The values of one key as read in one opening.
class StoreKey {
public:
    StoreKey(QString path, QJsonObject values) : path_(std::move(path)), values_(std::move(values)) {}

    // The text of a value; nullopt when it is missing; StoreError when it is not text.
    std::optional<QString> value(const QString& name) const;
    // As value(), with the empty text for a missing value.
    QString readString(const QString& name) const { return value(name).value_or(QString()); }
    const QString& path() const { return path_; }

private:
    QString path_;
    QJsonObject values_;
};

// Per-user store of named text values under key paths; stands in for HKEY_CURRENT_USER.
class UserStore {
public:
    virtual ~UserStore() = default;
    // Opens a key (key paths have no leading backslash); with create, a missing key is made
    // empty first. nullopt when it does not exist or cannot be made. Throws StoreDamagedError
    // on a damaged store.
    virtual std::optional<StoreKey> openKey(const QString& key, bool create) = 0;
    // Writes one text value, creating the key; never loses another writer's values. Throws
    // StoreError naming the value when the store refuses.
    virtual void writeString(const QString& key, const QString& name, const QString& value) = 0;
};

// The JSON file the design fixes: $ORIVEX_REGISTRY, else $XDG_CONFIG_HOME/orivex/registry.json.
QString defaultStorePath();
std::unique_ptr<UserStore> makeJsonFileStore(const QString& path);
// In memory, for tests; the root object maps key paths to value objects.
std::unique_ptr<UserStore> makeMemoryStore(QJsonObject root = {});

// The process-wide store: the JSON file at defaultStorePath() unless a test replaced it.
UserStore& userStore();
void setUserStore(std::unique_ptr<UserStore> store);

} // namespace platform
