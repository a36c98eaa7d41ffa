// Links and other things another account can plant at a name the programs lock or write.
#include "platform/filelock.h"
#include "platform/printers.h"
#include "platform/printerswitch.h"
#include "platform/singleinstance.h"
#include "platform/tlstrust.h"
#include "platform/userstore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

namespace {

// Valid for both writers, so that the store, which reads through a link, would otherwise write.
const QByteArray kVictim = R"({"Victim": {"kept": "as it was"}})";

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void plantVictim(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kVictim);
}

// What stands at the name: a link to an existing file, a link to a name not yet made (an open
// that may create would make it), a pipe, a folder.
enum class Planted { LinkToFile, DanglingLink, Pipe, Folder };

struct PlantedCase {
    Planted planted;
    const char* why;
};

const PlantedCase kPlanted[] = {
    {Planted::LinkToFile, "symbolic link"},
    {Planted::DanglingLink, "symbolic link"},
    {Planted::Pipe, "not a plain file"},
    {Planted::Folder, "not a plain file"},
};

// Plants at path; target is the file a link points to.
void plant(Planted planted, const QString& path, const QString& target) {
    switch (planted) {
    case Planted::LinkToFile:
        plantVictim(target);
        [[fallthrough]];
    case Planted::DanglingLink:
        ASSERT_TRUE(QFile::link(target, path));
        break;
    case Planted::Pipe:
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        break;
    case Planted::Folder:
        ASSERT_TRUE(QDir().mkdir(path));
        break;
    }
}

// The link's target is as it was: still the victim's bytes, or still not made.
void expectTargetUntouched(Planted planted, const QString& target) {
    if (planted == Planted::LinkToFile) {
        EXPECT_EQ(contents(target), kVictim);
    } else if (planted == Planted::DanglingLink) {
        EXPECT_FALSE(QFileInfo::exists(target));
    }
}

// A side lock and the one-copy lock (in the runtime folder and in its stand-in, the shared temp
// folder) refuse whatever stands at their name instead of a plain file, and say what to remove.
TEST(LockFileLinks, AnythingButAPlainFileAtTheLockPathIsRefusedNamingIt) {
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    for (const PlantedCase& c : kPlanted) {
        for (const bool instance : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << int(c.planted) << (instance ? " instance lock" : " file lock"));
            QTemporaryDir dir;
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
            const QString name = QStringLiteral("OrivexLinkTest");
            const QString path = instance ? platform::InstanceLock::lockPath(name)
                                          : dir.filePath(QStringLiteral("store.lock"));
            ASSERT_TRUE(path.startsWith(dir.path()));
            const QString target = dir.filePath(QStringLiteral("victim"));
            plant(c.planted, path, target);

            QString error;
            if (instance) {
                EXPECT_FALSE(platform::InstanceLock::acquire(name, &error));
            } else {
                const platform::FileLock lock(path);
                EXPECT_FALSE(lock.locked());
                error = lock.error();
            }
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
            EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("Remove"))) << error.toStdString();
            expectTargetUntouched(c.planted, target);
        }
    }
    qputenv("XDG_RUNTIME_DIR", runtimeBefore);
}

class OnePrinter final : public platform::Printers {
public:
    QStringList names() override { return {QStringLiteral("Card"), QStringLiteral("Office")}; }
    QString defaultPrinter() override { return default_; }
    void setDefaultPrinter(const QString& name) override { default_ = name; }

private:
    QString default_ = QStringLiteral("Office");
};

// The settings store and the switched-printer record replace a link at their name with the
// file they write; the link's target is never opened for writing.
TEST(SavedFileLinks, ALinkAtTheNameIsReplacedAndItsTargetUntouched) {
    const struct {
        const char* writer;
        std::function<void(const QString&)> write;
        std::function<bool(const QJsonObject&)> written;
    } writers[] = {
        {"settings store",
         [](const QString& path) {
             platform::makeJsonFileStore(path)->writeString(
                 QStringLiteral("Software\\Orivex"), QStringLiteral("server_ip"), QStringLiteral("10.0.0.1"));
         },
         [](const QJsonObject& root) {
             return root.value(QStringLiteral("Software\\Orivex"))
                        .toObject()
                        .value(QStringLiteral("server_ip")) == QStringLiteral("10.0.0.1");
         }},
        {"switched printer record",
         [](const QString& path) { platform::DefaultPrinterSwitch(path).hold(QStringLiteral("Card")); },
         [](const QJsonObject& root) {
             return root.value(QStringLiteral("own")) == QStringLiteral("Office");
         }},
    };
    for (const auto& w : writers) {
        for (const Planted planted : {Planted::LinkToFile, Planted::DanglingLink}) {
            SCOPED_TRACE(testing::Message()
                         << w.writer << (planted == Planted::LinkToFile ? " link" : " dangling"));
            QTemporaryDir dir;
            const QString path = dir.filePath(QStringLiteral("saved.json"));
            const QString target = dir.filePath(QStringLiteral("victim"));
            plant(planted, path, target);
            platform::setPrinters(std::make_unique<OnePrinter>());

            w.write(path);

            expectTargetUntouched(planted, target);
            const QFileInfo saved(path);
            EXPECT_FALSE(saved.isSymLink());
            EXPECT_TRUE(saved.isFile());
            EXPECT_TRUE(w.written(QJsonDocument::fromJson(contents(path)).object()))
                << contents(path).toStdString();
        }
    }
    platform::setPrinters(nullptr);
}

// The user's pins file takes a new line beside a planted link, never through it.
TEST(SavedFileLinks, AUsersPinIsWrittenBesideALinkNeverThroughIt) {
    for (const Planted planted : {Planted::LinkToFile, Planted::DanglingLink}) {
        SCOPED_TRACE(planted == Planted::LinkToFile ? "link" : "dangling");
        QTemporaryDir dir;
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("orivex"))));
        const QString path = dir.filePath(QStringLiteral("orivex/pins"));
        const QString target = dir.filePath(QStringLiteral("victim"));
        plant(planted, path, target);

        platform::addUserPin(QStringLiteral("practice.example"), 443, QStringLiteral("AB:CD"));

        expectTargetUntouched(planted, target);
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_TRUE(contents(path).contains("practice.example:443")) << contents(path).toStdString();
        qputenv("XDG_CONFIG_HOME", savedConfig);
    }
}

} // namespace
