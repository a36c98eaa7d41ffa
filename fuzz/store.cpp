// The settings store's file on any bytes: a read either gives the values or fails with the
// store's own error; a damaged file is never overwritten; a write keeps every other value.
#include "fuzzcheck.h"

#include "platform/userstore.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The key path serves both as the store's key name and as the top-level member of the JSON file,
// which is how the harness finds the expected values in the raw input.
const QString kKey = QStringLiteral("Software\\Orivex");

// An unreadable or missing file gives an empty array, so the byte comparison after a refused write
// fails unless the input was empty too.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/registry.json");
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(input) == input.size());
    }
    const auto store = platform::makeJsonFileStore(path);

    QJsonObject before;
    bool damaged = false;
    try {
        if (const auto key = store->openKey(kKey, false)) {
            // The expected values come from parsing the input independently; input that is not a
            // JSON object leaves before empty and checks nothing here.
            const QJsonObject root = QJsonDocument::fromJson(input).object();
            before = root.value(kKey).toObject();
            for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
                try {
                    const auto value = key->value(it.key());
                    // A string member must read back equal, and a member of any other type must
                    // raise StoreError instead.
                    FUZZ_CHECK(value && it->isString() && *value == it->toString());
                } catch (const platform::StoreError&) {
                    FUZZ_CHECK(!it->isString());
                }
            }
        }
    } catch (const platform::StoreDamagedError&) {
        // A damaged read is remembered because the write below must then be refused as well.
        damaged = true;
    }

    const QString written = QStringLiteral("written by the fuzzer");
    try {
        store->writeString(kKey, QStringLiteral("fuzz_value"), written);
        FUZZ_CHECK(!damaged);
    } catch (const platform::StoreDamagedError&) {
        FUZZ_CHECK(damaged);
        // A refused write must leave the file byte for byte as the input.
        FUZZ_CHECK(fileBytes(path) == input);
        return 0;
    }
    const auto after = store->openKey(kKey, false);
    FUZZ_CHECK(after && after->readString(QStringLiteral("fuzz_value")) == written);
    const QJsonObject values = QJsonDocument::fromJson(fileBytes(path)).object().value(kKey).toObject();
    // Every value read before, except the one just written, must survive unchanged in the
    // rewritten file.
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (it.key() != u"fuzz_value")
            FUZZ_CHECK(values.value(it.key()) == *it);
    }
    return 0;
}
