#include "app/log.h"

#include "settings/settings.h"

#include "platform/clock.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;

QString logPath() {
    return qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s;
}

TEST(LogTest, WritesOnlyWhenLoggingIsExactlyTrue) {
    for (const QString& value : {u"False"_s, u"true"_s, u"1"_s}) {
        WriteSetting(setting::loggingEnabled, value);
        WriteLog(u"nothing"_s);
        EXPECT_FALSE(QFile::exists(logPath())) << value.toStdString();
    }
}

TEST(LogTest, AppendsOneLinePerCallWithTheStampFormat) {
    platform::setClock(platform::makeFixedClock(QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7))));
    WriteSetting(setting::loggingEnabled, u"True"_s);
    WriteLog(u"=== Load Client Tools ==="_s);
    WriteLog(u"Parse ini file"_s); // a second call, like a second run, appends
    platform::setClock(nullptr);

    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    // Short date, a space, the long time without a time zone, ": ", the message, CR LF.
    const QRegularExpression shape(u"^\\S+( \\S+ \\S+)? 09:05:07: (.*)\r$"_s);
    const auto first = shape.match(QString::fromUtf8(lines[0]));
    const auto second = shape.match(QString::fromUtf8(lines[1]));
    ASSERT_TRUE(first.hasMatch()) << lines[0].constData();
    ASSERT_TRUE(second.hasMatch()) << lines[1].constData();
    EXPECT_EQ(first.captured(2), u"=== Load Client Tools ==="_s);
    EXPECT_EQ(second.captured(2), u"Parse ini file"_s);
}

// The time zone Qt's long time carries goes, with the brackets some regions put around it.
TEST(LogTest, StampIsShortDateAndLongTimeOfTheRegion) {
    const QDateTime at(QDate(2026, 3, 4), QTime(9, 5, 7));
    const struct {
        const char* locale;
        QByteArray line;
    } cases[] = {
        {"C", "4 Mar 2026 09:05:07: m\r\n"},
        {"en_US", "3/4/26 9:05:07 AM: m\r\n"},
        {"es_ES", "4/3/26 9:05:07: m\r\n"},
        {"hr_HR", "04. 03. 2026. 09:05:07: m\r\n"},
        {"fr_CA", "2026-03-04 09 h 05 min 07 s: m\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(logLine(at, u"m"_s, QLocale(QString::fromLatin1(c.locale))), c.line) << c.locale;
}

TEST(LogTest, MissingCommonDocumentsFolderIsAClearError) {
    WriteSetting(setting::loggingEnabled, u"True"_s);
    qputenv("ORIVEX_COMMON_DOCUMENTS", QDir::homePath().toUtf8() + "/no-such-folder");
    try {
        WriteLog(u"x"_s);
        FAIL() << "the log must not be written elsewhere";
    } catch (const platform::IoError& e) {
        EXPECT_TRUE(e.message().contains(u"common documents folder"_s));
    }
}

} // namespace
} // namespace clienttools
