/*
 * Runs the workstation checks of Client Tools and reports each finding as a row of level, check
 * name and text. checkWorkstation reads the display facts once from the arguments, then joins the
 * rows of the settings store, log, printers, web server, imaging and display checks in that order.
 * The imaging check builds each configured system's hand-over plan for fixed patient fields and
 * turns each step into a row, using the same display facts as the display check. checkText and
 * checkJson format the rows for people or programs, and hasFault tells whether any row is a fault.
 */
#include "app/check.h"

#include "app/log.h"
#include "app/startup.h"
#include "imaging/handoverfile.h"
#include "imaging/launcher.h"
#include "printing/printrules.h"
#include "settings/settings.h"
#include "ui/systemtabs.h"

#include "platform/clipboard.h"
#include "platform/error.h"
#include "platform/folders.h"
#include "platform/printers.h"
#include "platform/session.h"
#include "platform/shellopen.h"
#include "platform/userstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

// Asks the system through access(), so the answer is for this process's real user and group, with
// the path in the file-name encoding. R_OK, W_OK and X_OK may be combined.
bool accessible(const QString& path, int mode) {
    return ::access(QFile::encodeName(path).constData(), mode) == 0;
}

// The nearest folder above path (or path itself) that exists.
QString nearestExisting(const QString& path) {
    // Walks up from the cleaned absolute path one parent at a time until something exists or the
    // root is reached. For example, /mnt/share/in/out with only /mnt existing gives /mnt.
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!QFileInfo::exists(at) && at != u"/"_s)
        at = QFileInfo(at).path();
    return at;
}

// Why this user cannot append to the file at path (made when missing); empty when it can.
// makesFolders: missing folders are made first, as for the user's own log.
QString appendProblem(const QString& path, bool makesFolders) {
    const QFileInfo file(path);
    // An existing file needs only write access to itself, since appending does not touch its
    // folder.
    if (file.exists())
        return accessible(path, W_OK) ? QString() : u"%1 cannot be written by this user"_s.arg(path);
    // A missing file is made in its folder, which must let the user add entries (write and
    // search). With makesFolders, the nearest existing ancestor is tested instead, since the
    // missing folders would be made under it.
    const QString folder = makesFolders ? nearestExisting(file.path()) : file.path();
    if (!QFileInfo(folder).isDir())
        return u"the folder %1 does not exist"_s.arg(folder);
    return accessible(folder, W_OK | X_OK) ? QString()
                                           : u"this user cannot make files in the folder %1"_s.arg(folder);
}

// Finds the caption of the system tab whose prefix matches. An unknown prefix is returned as it
// is, so the finding still names something.
QString tabCaption(const QString& prefix) {
    for (const SystemTab& tab : systemTabs()) {
        if (prefix == QLatin1String(tab.prefix))
            return QLatin1String(tab.caption);
    }
    return prefix;
}

// Tells an unset DISPLAY apart from one that is set but does not answer.
QString noXDisplay(const platform::DisplayFacts& facts) {
    return facts.x11Display.isEmpty() ? u"DISPLAY is not set"_s
                                      : u"the X display \"%1\" does not answer"_s.arg(facts.x11Display);
}

// Tests a step that starts a program, in this order: nothing named, the desktop opener chosen,
// missing, a folder, started under wine, a Windows program without wine, not executable. The first
// case that applies gives the row.
CheckRow programRow(const QString& check, const QString& tab, const step::StartProgram& start) {
    const platform::ShellCommand command = platform::resolveShellCommand(start.file, start.parameters);
    const QString where = u" Set the program location on the %1 tab, or install the program."_s.arg(tab);
    if (command.program.isEmpty())
        return {CheckLevel::Fault, check, u"no program is named."_s + where};
    // When the resolved program is xdg-open, the named file is not a program itself. This is only
    // a warning, since something may still open it.
    if (command.program == u"xdg-open"_s)
        return {CheckLevel::Warning, check,
                u"%1 is no program; the desktop's opener (xdg-open) would open it."_s.arg(start.file) +
                    where};
    // Wine counts only when the program's file name is wine, it has an argument, and the
    // configured file ends in .exe in any letter case.
    const bool underWine = QFileInfo(command.program).fileName() == u"wine"_s &&
                           !command.arguments.isEmpty() &&
                           start.file.endsWith(u".exe"_s, Qt::CaseInsensitive);
    // Under wine the file to test is the first argument, the .exe itself, not wine.
    const QString program = underWine ? command.arguments.first() : command.program;
    const QFileInfo info(program);
    if (!info.exists())
        return {CheckLevel::Fault, check,
                u"the program %1 does not exist (the nearest folder that exists is %2)."_s.arg(
                    program, nearestExisting(program)) +
                    where};
    if (info.isDir())
        return {CheckLevel::Fault, check, u"%1 is a folder, not a program."_s.arg(program) + where};
    // For a program started under wine, existing and not being a folder is enough; its executable
    // bit is not tested.
    if (underWine)
        return {CheckLevel::Ok, check, u"%1 exists and starts under %2"_s.arg(program, command.program)};
    // A .exe that was not routed to wine and that isNativeExecutable rejects is reported as
    // needing wine.
    if (program.endsWith(u".exe"_s, Qt::CaseInsensitive) && !platform::isNativeExecutable(program))
        return {
            CheckLevel::Fault, check,
            u"%1 is a Windows program and wine is not installed: install it (package wine)."_s.arg(program)};
    if (!accessible(program, X_OK))
        return {CheckLevel::Fault, check,
                u"%1 cannot be started: it is not executable for this user (chmod +x, or check the "
                u"file system's noexec option)."_s.arg(program)};
    return {CheckLevel::Ok, check, u"%1 exists and can be started"_s.arg(program)};
}

CheckRow folderRow(const QString& check, const QString& tab, const step::WriteFile& file) {
    // The hand-over file's folder must exist first; only then is the write itself predicted.
    const QString folder = QFileInfo(file.path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return {CheckLevel::Fault, check,
                u"the hand-over folder %1 does not exist (the nearest folder that exists is %2). Create it "
                u"or connect its share, or set the folder on the %3 tab."_s.arg(
                    folder, nearestExisting(folder), tab)};
    // predictWrite tells whether the file would be overwritten in place, replaced, or refused with
    // a reason. Both ways that are not refused give an ok row.
    const handover::Prediction write = handover::predictWrite(file.path);
    if (write.way == handover::Way::Refused)
        return {CheckLevel::Fault, check, u"this user cannot replace %1: %2"_s.arg(file.path, write.reason)};
    if (write.way == handover::Way::OverwriteInPlace)
        return {CheckLevel::Ok, check, u"this user can overwrite %1 in place"_s.arg(file.path)};
    return {CheckLevel::Ok, check, u"this user can replace %1"_s.arg(file.path)};
}

// The clipboard step needs a usable X display and the holder program next to this executable,
// which serves the text to other programs.
CheckRow clipboardRow(const QString& check, const platform::DisplayFacts& display) {
    if (!display.x11Usable)
        return {CheckLevel::Fault, check,
                u"the clipboard text needs an X display, and %1. Run Client Tools in the desktop session; "
                u"under Wayland install xwayland."_s.arg(noXDisplay(display))};
    const QString holder =
        QCoreApplication::applicationDirPath() + u'/' + QLatin1String(platform::kClipboardHolderName);
    if (!accessible(holder, X_OK))
        return {CheckLevel::Fault, check,
                u"the clipboard holder %1 is missing, so the text would end with the program: reinstall "
                u"the package."_s.arg(holder)};
    return {
        CheckLevel::Ok, check,
        u"the clipboard of X display %1 is served to other programs by %2"_s.arg(display.x11Display, holder)};
}

CheckRow windowRow(const QString& check, const step::SetWindowText& message,
                   const platform::DisplayFacts& display) {
    // Only the X display is tested here. The target window can only be looked for when a patient
    // is handed over, so the ok row reminds that it must be open then.
    if (!display.x11Usable)
        return {CheckLevel::Fault, check,
                u"the window-title message needs an X display, and %1. Run Client Tools in the desktop "
                u"session; under Wayland install xwayland."_s.arg(noXDisplay(display))};
    return {CheckLevel::Ok, check,
            u"X display %1 answers; the program's link window (class %2) must be open when a patient is "
            u"handed over"_s.arg(display.x11Display, message.windowClass)};
}

// An installed printer: whether its queue prints and takes jobs. details ends the finding (the
// paper and print type of a configured printer); empty for none.
CheckRow printerRow(const QString& check, const QString& printer, const QString& details) {
    std::optional<platform::QueueState> state;
    // If queueState returns no state without throwing, the reason stays "CUPS did not say"; a
    // thrown error gives its own message instead.
    QString unknownWhy = u"CUPS did not say"_s;
    try {
        state = platform::printers().queueState(printer);
    } catch (const platform::Error& error) {
        unknownWhy = error.message();
    }
    // Each finding ends with the details after a semicolon, or with nothing when the details are
    // empty.
    const QString tail = details.isEmpty() ? QString() : u"; "_s + details;
    // An installed printer whose state is unknown is only a warning.
    if (!state)
        return {CheckLevel::Warning, check,
                u"\"%1\" is installed, but whether it prints is unknown: %2. Look at it in the desktop's "
                u"printer settings (or lpstat -p %1)%3"_s.arg(printer, unknownWhy, tail)};
    const QString jobs = waitingJobs(*state);
    // Waiting jobs are added to the stopped and the ok findings; the held-jobs warning names them
    // in its own words.
    const QString waiting = jobs.isEmpty() ? QString() : u"; "_s + jobs;
    if (state->stopped) {
        // A stopped queue is tested before a refusing one. cupsaccept is suggested as well only
        // when the stopped queue also refuses jobs.
        const QString enable = state->accepting ? u"cupsenable %1"_s.arg(printer)
                                                : u"cupsenable %1 and cupsaccept %1"_s.arg(printer);
        return {CheckLevel::Fault, check,
                u"\"%1\" is stopped, so nothing prints on it: CUPS gives %2. Put the printer right, then "
                u"enable it (%3, or the desktop's printer settings)%4%5"_s.arg(printer, queueReason(*state),
                                                                               enable, waiting, tail)};
    }
    if (!state->accepting)
        return {CheckLevel::Fault, check,
                u"\"%1\" is installed but does not accept jobs: enable it (cupsaccept %1, or the printer "
                u"settings)%2"_s.arg(printer, tail)};
    // A queue that is enabled and accepting but has held jobs still takes new ones, so it is only
    // a warning.
    if (state->heldJobs > 0)
        return {CheckLevel::Warning, check,
                u"\"%1\" is installed and accepts jobs, but %2: held jobs print only once released (lp -i "
                u"JOB -H resume, or the desktop's print queue)%3"_s.arg(printer, jobs, tail)};
    return {CheckLevel::Ok, check,
            u"\"%1\" is installed, enabled and accepts jobs%2%3"_s.arg(printer, waiting, tail)};
}

// The paper and print type of a configured printer, as its pages are laid out.
QString layoutDetails(const QString& printer, const QString& type) {
    // If printPaper throws, the paper is reported as unknown with the error and the print type is
    // kept, so the printer's row still appears.
    try {
        return u"pages are laid out on %1, print type \"%2\""_s.arg(printPaper(printer).name(), type);
    } catch (const platform::Error& error) {
        return u"the paper is unknown (%1), print type \"%2\""_s.arg(error.message(), type);
    }
}

} // namespace

QString missingForPath(const QString& path, PathTarget target) {
    // An empty or blank path gives no problem, so a field that is not set is never reported.
    if (path.trimmed().isEmpty())
        return {};
    // With FolderOrNewFile, a path such as /data/box/mail.sdx (it has a suffix, no trailing slash,
    // and is not a folder) is checked as /data/box.
    QString checked = path;
    const QFileInfo given(path);
    // A file in such a field (Sidexis's mailbox file) is made there: its folder counts.
    if (target == PathTarget::FolderOrNewFile && !path.endsWith(u'/') && !given.suffix().isEmpty() &&
        !given.isDir())
        checked = given.path();
    const QFileInfo info(checked);
    // An existing path is enough for Existing; for the other targets it must be a folder.
    if (info.exists())
        return target != PathTarget::Existing && !info.isDir() ? u"%1 is a file, not a folder"_s.arg(checked)
                                                               : QString();
    return u"%1 does not exist; the nearest folder that exists is %2"_s.arg(checked,
                                                                            nearestExisting(checked));
}

CheckRows checkSettingsStore() {
    const QString check = u"settings store"_s;
    const QString path = platform::defaultStorePath();
    // The key is opened before the file is examined. A damaged store then gives a fault with
    // advice on restoring it, and any other store error gives a plain fault.
    std::optional<platform::StoreKey> key;
    try {
        key = platform::userStore().openKey(kSettingsKey, false);
    } catch (const platform::StoreDamagedError& error) {
        return {{CheckLevel::Fault, check,
                 error.message() + u" It is left as it is: restore it from a backup, or move it aside to "
                                   u"start again with empty settings."_s}};
    } catch (const platform::Error& error) {
        return {{CheckLevel::Fault, check, error.message()}};
    }
    if (!QFileInfo::exists(path)) {
        // A missing store is only a warning when it could be made, together with any missing
        // folders above it.
        const QString problem = appendProblem(path, true);
        if (!problem.isEmpty())
            return {{CheckLevel::Fault, check,
                     u"%1 does not exist and cannot be made: %2. Give the user write access there, or set "
                     u"ORIVEX_REGISTRY to a file the user may write."_s.arg(path, problem)}};
        return {{CheckLevel::Warning, check,
                 u"%1 does not exist yet: nothing is configured. Start Client Tools without an action and "
                 u"set the printers and imaging systems."_s.arg(path)}};
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!accessible(path, R_OK))
        return {{CheckLevel::Fault, check,
                 u"%1 cannot be read by this user: give the user read and write access to it."_s.arg(path)}};
    // Every write replaces the file from its folder.
    if (!accessible(path, W_OK) || !accessible(folder, W_OK | X_OK))
        return {{CheckLevel::Fault, check,
                 u"%1 cannot be written by this user (the file and its folder %2 must be writable): give "
                 u"the user write access to both."_s.arg(path, folder)}};
    // A readable, writable store that lacks the settings key means nothing has been configured
    // yet.
    if (!key)
        return {{CheckLevel::Warning, check,
                 u"%1 holds no Client Tools settings yet: start Client Tools without an action and set "
                 u"the printers and imaging systems."_s.arg(path)}};
    return {{CheckLevel::Ok, check, u"%1 is readable and writable and not damaged"_s.arg(path)}};
}

CheckRows checkLog() {
    const QString check = u"log"_s;
    try {
        const auto key = openSettingsKeyReadOnly();
        // Logging counts as on only when the setting passes exactTest. If there is no key or
        // logging is off, the check ends as ok; a read error is a fault.
        if (!key || !exactTest(key->readString(setting::loggingEnabled)))
            return {{CheckLevel::Ok, check,
                     u"logging is off (logging_enabled is not \"True\"), so nothing is written"_s}};
    } catch (const platform::Error& error) {
        return {{CheckLevel::Fault, check, error.message()}};
    }
    // The shared log in the common documents folder is tried first. An empty folder path means
    // that folder is missing; it is named by ORIVEX_COMMON_DOCUMENTS or its default.
    const QString common = GetSpecialFolderPath(CSIDL_COMMON_DOCUMENTS);
    const QString shared = common + u'/' + kLogFileName;
    const QString sharedBlocked =
        common.isEmpty() ? u"the common documents folder %1 does not exist"_s.arg(qEnvironmentVariable(
                               "ORIVEX_COMMON_DOCUMENTS", u"/var/lib/orivex/documents"_s))
                         : logFileProblem(shared);
    // logFileProblem is tested before appendProblem. No folders are made for the shared log.
    const QString sharedProblem = sharedBlocked.isEmpty() ? appendProblem(shared, false) : sharedBlocked;
    if (sharedProblem.isEmpty())
        return {{CheckLevel::Ok, check, u"this user can append to the shared log %1"_s.arg(shared)}};
    const QString own = ownLogPath();
    // When the shared log fails, the user's own log is tried, and its missing folders may be made.
    const QString ownProblem = logFileProblem(own).isEmpty() ? appendProblem(own, true) : logFileProblem(own);
    const QString join = u" To write the shared log, the account needs to be in the group orivex (as root: "
                         u"adduser NAME orivex; then log in again)."_s;
    // Logging only to the user's own log is a warning; when neither log can be written, it is a
    // fault.
    if (ownProblem.isEmpty())
        return {{CheckLevel::Warning, check,
                 u"%1, so this user's lines go to %2 instead."_s.arg(sharedProblem, own) + join}};
    return {{CheckLevel::Fault, check,
             u"%1, and the user's own log cannot be written either: %2; nothing is logged."_s.arg(
                 sharedProblem, ownProblem) +
                 join}};
}

CheckRows checkPrinters() {
    CheckRows rows;
    StartupSettings stored;
    QStringList installed;
    // The stored startup settings and the installed printer names are read together, so a failure
    // in either gives a single printers fault.
    try {
        if (const auto key = openSettingsKeyReadOnly())
            stored = storedStartupSettings(*key);
        installed = platform::printers().names();
    } catch (const platform::Error& error) {
        return {{CheckLevel::Fault, u"printers"_s, error.message()}};
    }
    const struct {
        QString check;
        QString printer;
        QString type;
    } configured[] = {
        {u"printer for appointment cards"_s, stored.apptPrinter, stored.apptType},
        {u"printer for receipts"_s, stored.receiptPrinter, stored.receiptType},
    };
    // For each kind: no printer set is ok, because the default printer is used; a printer that is
    // not installed is a fault; otherwise its queue is tested, with its paper and print type.
    for (const auto& each : configured) {
        if (each.printer.isEmpty()) {
            rows.push_back(
                {CheckLevel::Ok, each.check, u"none is set, so these print on the user's default printer"_s});
            continue;
        }
        if (!installed.contains(each.printer)) {
            rows.push_back({CheckLevel::Fault, each.check,
                            u"\"%1\" is not installed on this computer, so nothing of this kind prints. "
                            u"Choose an installed printer on the Printers page, or install this one."_s.arg(
                                each.printer)});
            continue;
        }
        rows.push_back(printerRow(each.check, each.printer, layoutDetails(each.printer, each.type)));
    }
    // The default printer has its own try block, so an error there keeps the rows already made.
    try {
        const QString fallback = platform::printers().defaultPrinter();
        if (fallback.isEmpty())
            rows.push_back({CheckLevel::Warning, u"default printer"_s,
                            u"the user has none, so a print without a printer set for its kind fails. Choose "
                            u"one (lpoptions -d NAME, or the desktop's printer settings)."_s});
        else
            rows.push_back(printerRow(u"default printer"_s, fallback, {}));
    } catch (const platform::Error& error) {
        rows.push_back({CheckLevel::Fault, u"default printer"_s, error.message()});
    }
    return rows;
}

CheckRows checkImaging(const platform::DisplayFacts& display) {
    CheckRows rows;
    std::optional<platform::StoreKey> key;
    try {
        key = openSettingsKeyReadOnly();
    } catch (const platform::Error& error) {
        return {{CheckLevel::Fault, u"imaging"_s, error.message()}};
    }
    // Without a settings key no system can be configured, so there is a single ok row.
    if (!key)
        return {{CheckLevel::Ok, u"imaging"_s, u"no imaging system is set"_s}};
    // Stands in for the patient: the checks look at where things go, not at what is sent.
    const PatientFields patient{u"1"_s, u"Check"_s, u"Check"_s, u"20000101"_s, u"M"_s, {}};
    for (const LauncherSystem& system : launcherSystems()) {
        const QString enableSetting = QString::fromUtf16(system.enableSetting);
        // The prefix is the enable setting's name without its enabled suffix. It names both the
        // program setting and the system's tab.
        const QString prefix = enableSetting.chopped(setting::enabledSuffix.size());
        const QString shortKey = QString::fromUtf16(system.shortKey);
        const QString check = u"imaging "_s + shortKey;
        try {
            const bool enabled = exactTest(key->readString(enableSetting));
            // A system is skipped only when it is neither enabled nor has a program set. A set
            // program on a disabled system still gets its rows, plus a warning.
            if (!enabled && key->readString(settingName(prefix, setting::programSuffix)).isEmpty())
                continue;
            const HandoverPlan plan = buildHandover(system, patient);
            // An empty plan gives one ok row, and the loop below then adds nothing.
            if (plan.empty())
                rows.push_back({CheckLevel::Ok, check, u"hands nothing over"_s});
            const QString tab = tabCaption(prefix);
            // Each kind of step maps to one row builder. A step of any other kind gives no row.
            for (const HandoverStep& each : plan) {
                if (const auto* start = std::get_if<step::StartProgram>(&each))
                    rows.push_back(programRow(check + u" program"_s, tab, *start));
                else if (const auto* file = std::get_if<step::WriteFile>(&each))
                    rows.push_back(folderRow(check + u" hand-over folder"_s, tab, *file));
                else if (std::holds_alternative<step::SetClipboard>(each))
                    rows.push_back(clipboardRow(check + u" clipboard"_s, display));
                else if (const auto* message = std::get_if<step::SetWindowText>(&each))
                    rows.push_back(windowRow(check + u" window message"_s, *message, display));
            }
            if (!enabled)
                rows.push_back({CheckLevel::Warning, check,
                                u"a program is set but the system is not enabled, so the images action never "
                                u"loads it: tick \"Enabled\" on the %1 tab if it is in use."_s.arg(tab)});
        } catch (const platform::Error& error) {
            // An error while reading or planning one system becomes that system's fault row, and
            // the loop goes on with the next system.
            rows.push_back(
                {CheckLevel::Fault, check, error.message() + u" Correct the value on the system's tab."_s});
        }
    }
    return rows;
}

platform::DisplayFacts checkedDisplayFacts(const QStringList& arguments) {
    // Rebuilds an argc/argv pair in the local 8-bit encoding for currentDisplayFacts. The byte
    // arrays in encoded stay alive during the call, and argv ends with a null pointer.
    std::vector<QByteArray> encoded;
    encoded.reserve(size_t(arguments.size()));
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(encoded.size() + 1);
    for (QByteArray& each : encoded)
        argv.push_back(each.data());
    argv.push_back(nullptr);
    return platform::currentDisplayFacts(int(encoded.size()), argv.data());
}

CheckRows checkDisplay(const platform::DisplayFacts& facts) {
    const QString check = u"display"_s;
    // Chooses the display as a start that prefers X11 would. A problem is a fault, xcb is ok,
    // Wayland is a warning because the window message and the clipboard need X, and any other
    // requested platform is ok.
    const platform::DisplayChoice choice =
        platform::chooseDisplay(facts, platform::DisplayPreference::X11, u"OVClientTools"_s);
    if (!choice.problem.isEmpty())
        return {{CheckLevel::Fault, check, choice.problem}};
    if (choice.platform == u"xcb"_s)
        return {{CheckLevel::Ok, check, u"windows open on the X display %1"_s.arg(facts.x11Display)}};
    if (choice.platform.startsWith(u"wayland"_s))
        return {
            {CheckLevel::Warning, check,
             u"windows open on the Wayland display %1, but %2: the window-title message and the clipboard "
             u"for imaging programs under Wine need an X display (package xwayland)."_s.arg(
                 facts.waylandDisplay, noXDisplay(facts))}};
    return {{CheckLevel::Ok, check, u"the platform \"%1\" was asked for and is used"_s.arg(facts.requested)}};
}

CheckRows checkWorkstation(const QStringList& arguments) {
    const platform::DisplayFacts display = checkedDisplayFacts(arguments);
    CheckRows rows;
    // The calls in the braced list run left to right, and each part's rows are appended in that
    // order. The web server check takes its server from the parsed arguments.
    for (CheckRows part :
         {checkSettingsStore(), checkLog(), checkPrinters(),
          checkWebServer(parseCommandLine(arguments).serverIP), checkImaging(display), checkDisplay(display)})
        rows.insert(rows.end(), part.begin(), part.end());
    return rows;
}

QString levelName(CheckLevel level) {
    switch (level) {
    case CheckLevel::Ok:
        return u"ok"_s;
    case CheckLevel::Warning:
        return u"warning"_s;
    case CheckLevel::Fault:
        return u"fault"_s;
    }
    // Reached only for a value that is none of the three levels; it gives an empty name.
    return {};
}

QString checkText(const CheckRows& rows) {
    QString text;
    for (const CheckRow& row : rows)
        text += levelName(row.level).leftJustified(8) + row.check + u": "_s + row.finding + u'\n';
    return text;
}

QByteArray checkJson(const CheckRows& rows) {
    QJsonArray checks;
    int faults = 0;
    int warnings = 0;
    for (const CheckRow& row : rows) {
        // A comparison adds 1 when it matches. For example, rows of fault, warning and ok give
        // faults 1 and warnings 1.
        faults += row.level == CheckLevel::Fault;
        warnings += row.level == CheckLevel::Warning;
        checks.append(QJsonObject{
            {u"level"_s, levelName(row.level)}, {u"check"_s, row.check}, {u"finding"_s, row.finding}});
    }
    // The top-level object holds the two counts and the array of checks, written indented.
    return QJsonDocument(QJsonObject{{u"faults"_s, faults}, {u"warnings"_s, warnings}, {u"checks"_s, checks}})
        .toJson(QJsonDocument::Indented);
}

bool hasFault(const CheckRows& rows) {
    return std::any_of(rows.begin(), rows.end(),
                       [](const CheckRow& row) { return row.level == CheckLevel::Fault; });
}

} // namespace clienttools
