#include "app/log.h"

#include "settings/settings.h"
#include "testenv.h"

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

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

// The log is a diagnostic: a shared log that cannot be written never stops the work. The
// run's lines go to the user's own log, and the user is told once per run; when that cannot
// be written either, the run goes on unlogged, told once as well.
TEST(LogTest, ASharedLogThatCannotBeWrittenMovesTheRunToTheUsersOwnLogAndIsToldOnce) {
    const QString home = QDir::homePath();
    const QString dialogLog = home + u"/dialogs.log"_s;
    platform::setDialogs(platform::makeScriptedDialogs(dialogLog, {}));
    WriteSetting(setting::loggingEnabled, u"True"_s);
    QDir().mkpath(home + u"/blocked/clienttools.log"_s); // a folder where the log should be
    // A colleague's link where the log is missing, and a pipe: neither is followed or waited on.
    const QString victim = home + u"/victim.txt"_s;
    ASSERT_TRUE(testenv::writeFile(victim, "mine"));
    QDir().mkpath(home + u"/linked"_s);
    ASSERT_TRUE(QFile::link(victim, home + u"/linked/clienttools.log"_s));
    QDir().mkpath(home + u"/piped"_s);
    ASSERT_EQ(::mkfifo(QFile::encodeName(home + u"/piped/clienttools.log"_s).constData(), 0666), 0);
    const struct {
        const char* what;
        QByteArray commonDocuments;
        QByteArray stateHome;
        QString told;
        int ownLines;
    } cases[] = {
        {"no shared folder", "/no-such-folder", "/.local/state",
         u"Cannot write the log clienttools.log: the common documents folder does not exist\nThe log lines "
         u"of this "
         "run are written to "_s +
             home + u"/.local/state/orivex/clienttools.log instead"_s,
         2},
        {"log not writable", "/blocked", "/state-two",
         u"Cannot open the log "_s + home +
             u"/blocked/clienttools.log: Is a directory\nThe log lines of this run "
             "are written to "_s +
             home + u"/state-two/orivex/clienttools.log instead"_s,
         2},
        {"own log not writable either", "/blocked", "/dialogs.log",
         u"Cannot open the log "_s + home +
             u"/blocked/clienttools.log: Is a directory\nCannot open the log "_s + home +
             u"/dialogs.log/orivex/clienttools.log: Not a directory\nThe rest of this run is not logged; "
             "the work goes on."_s,
         0},
        {"a link at the log's name", "/linked", "/state-three",
         u"Cannot open the log %1/linked/clienttools.log: %1/linked/clienttools.log is a symbolic link, "
         u"which "
         u"the log never follows: an administrator should remove it"_s.arg(home),
         2},
        {"a pipe at the log's name", "/piped", "/state-four",
         u"Cannot open the log %1/piped/clienttools.log: %1/piped/clienttools.log is not a plain file"_s.arg(
             home),
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetLogState();
        QFile(dialogLog).resize(0);
        qputenv("ORIVEX_COMMON_DOCUMENTS", home.toUtf8() + c.commonDocuments);
        qputenv("XDG_STATE_HOME", home.toUtf8() + c.stateHome);
        EXPECT_NO_THROW(WriteLog(u"=== Load Client Tools ==="_s));
        EXPECT_NO_THROW(WriteLog(u"Parse ini file"_s));
        const QStringList told = testenv::fileLines(dialogLog, testenv::LineEnd::Lf);
        ASSERT_EQ(told.size(), 1) << told.join(u'|').toStdString();
        // The dialog log holds each message on one line.
        EXPECT_TRUE(told.at(0).startsWith(QString(c.told).replace(u'\n', u' '))) << told.at(0).toStdString();
        EXPECT_EQ(testenv::fileLines(ownLogPath(), testenv::LineEnd::CrLf).size(), c.ownLines);
    }
    EXPECT_EQ(testenv::fileLines(victim, testenv::LineEnd::Lf), QStringList{u"mine"_s});
    platform::setDialogs(nullptr);
}

} // namespace
} // namespace clienttools
