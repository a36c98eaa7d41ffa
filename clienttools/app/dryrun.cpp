/*
 * Works out what an action file would make a run do, using the code the real run uses but without
 * doing any of it. dryRun checks that the file can be read and loads the stored start-up settings,
 * with a server address given on the command line taking precedence. It then passes a print action
 * to dryRunPrint and an images action to dryRunImages, and reports any other action as opening the
 * settings window. Each helper appends readable lines to the shared DryRun and sets fails wherever
 * the real run would stop with an error. The describe functions turn hand-over steps into lines,
 * passing their texts through quotedText or quotedBytes so control characters show as escapes.
 */
#include "app/dryrun.h"

#include "app/startup.h"
#include "app/systems.h"
#include "imaging/launcher.h"
#include "printing/printrules.h"
#include "settings/settings.h"

#include "platform/error.h"
#include "platform/printers.h"
#include "platform/printerswitch.h"

#include <QFile>
#include <QFileInfo>
#include <QSizeF>

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

const QString kIndent = u"  "_s;

// Writes \x followed by at least two lowercase hex digits, padded with a zero: 7 gives "\x07" and
// 0x1b gives "\x1b".
QString hex(uint value) {
    return u"\\x"_s + QString::number(value, 16).rightJustified(2, u'0');
}

// Relies on the short and long name lists being parallel: the long name is the one at the same
// position as the short key. A key not in the list is shown unchanged.
QString longName(const QString& shortKey) {
    const qsizetype at = imagingShortNames().indexOf(shortKey);
    return at < 0 ? shortKey : imagingLongNames().at(at);
}

QStringList indented(const QStringList& lines) {
    QStringList result;
    for (const QString& line : lines)
        result << kIndent + line;
    return result;
}

// The print: the printer switch, the page set-up, the paper and the page.
void dryRunPrint(const ActionFile& action, const StartupSettings& stored, DryRun& result) {
    QStringList& out = result.lines;
    out << u"action print: type %1, patient %2, documents folder %3"_s.arg(
        quotedText(action.type), quotedText(action.patientId), quotedText(action.docsFolder));
    const PrintPlan plan = planPrint(action.type, stored.apptPrinter, stored.apptType, stored.receiptPrinter,
                                     stored.receiptType);
    // Starts as the planned printer and is replaced by the current default when none is planned,
    // so that the paper lookup below always names a printer.
    QString printer = plan.printer;
    try {
        // Asks the printer switch for its default first and falls back to the print system's
        // default when the switch reports none.
        QString now = platform::defaultPrinterSwitch().ownDefault();
        if (now.isEmpty())
            now = platform::printers().defaultPrinter();
        // Three outcomes stop or go on here: no planned printer and no default fails; no planned
        // printer prints on the default; a planned printer must also be installed, or the print is
        // refused.
        if (plan.printer.isEmpty() && now.isEmpty()) {
            out << u"printer switch: none (no printer is set for this type), and the user has no default "
                   u"printer: the print would stop with "_s +
                       quotedText(platform::kNoDefaultPrinterMessage);
            result.fails = true;
            return;
        } else if (plan.printer.isEmpty()) {
            out << u"printer switch: none (no printer is set for this type); the page goes to the default printer %1"_s
                       .arg(quotedText(now));
            printer = now;
        } else if (!platform::printers().names().contains(plan.printer)) {
            out << u"printer switch: refused. The printer %1 set for %2 is not installed on this computer, "
                   u"so "
                   u"nothing would be printed; choose an installed printer on the Printers page."_s.arg(
                       quotedText(plan.printer), plan.kind);
            result.fails = true;
            return;
        } else {
            out << u"printer switch: %1 becomes the default printer for this print (the default now is %2); "
                   u"DONE puts the default back"_s.arg(quotedText(plan.printer), quotedText(now));
        }
    } catch (const platform::Error& error) {
        out << u"printer switch: the print system did not tell the printers: %1"_s.arg(error.message());
        result.fails = true;
        return;
    }
    // Only a print type with a configured printer writes page set-up values; printing on the
    // user's default leaves the set-up untouched.
    if (plan.printer.isEmpty()) {
        out << u"page set-up: left as it is"_s;
    } else {
        QStringList values;
        for (const auto& [name, value] : pageSetupWrites(plan.printType))
            values << name + u" = "_s + quotedText(value);
        out << u"page set-up (print type %1): %2; DONE puts the values back"_s.arg(quotedText(plan.printType),
                                                                                   values.join(u", "_s));
    }
    try {
        // An unknown paper does not make the run fail; only the line reports it.
        const QPageSize paper = printPaper(printer);
        const QSizeF size = paper.size(QPageSize::Millimeter);
        out << u"paper: %1 (%2 x %3 mm)"_s.arg(paper.name()).arg(size.width()).arg(size.height());
    } catch (const platform::Error& error) {
        out << u"paper: unknown, the print system did not say: %1"_s.arg(error.message());
    }
    try {
        const auto key = openSettingsKeyReadOnly();
        const bool ssl = truthReading(key ? key->readString(setting::serverSsl) : QString());
        out << u"page address: "_s + quotedText(pageAddress(ssl, stored.serverIP, action.docsFolder,
                                                            action.patientId, action.type));
    } catch (const platform::Error& error) {
        // Unlike the paper, a page address that cannot be built stops the real run, so fails is
        // set.
        out << u"page address: none, the run would stop here: "_s + error.message();
        result.fails = true;
    }
}

// The images action: which systems are loaded, and for each its hand-over.
void dryRunImages(const QString& actionFile, DryRun& result) {
    QStringList& out = result.lines;
    const auto settings = openSettingsKeyReadOnly();
    // A missing settings key is not counted as a failure: the real run simply loads nothing.
    if (!settings) {
        out << u"action images: the settings key does not exist, so nothing is loaded"_s;
        return;
    }
    const QStringList enabled = enabledImagingSystems(*settings);
    if (enabled.isEmpty()) {
        out << u"action images: no imaging system is enabled; message box "_s + quotedText(kNoImagingSystem);
        return;
    }
    QStringList names;
    for (const QString& key : enabled)
        names << quotedText(key);
    out << u"action images: enabled %1"_s.arg(names.join(u", "_s));
    // With one system there is nothing to choose. With several, the autoload setting decides
    // between loading them all in order and showing the selection page.
    if (enabled.size() > 1)
        out << (exactTest(settings->readString(setting::imagingAutoload))
                    ? u"imaging_autoload is \"True\": all are loaded in this order, then the program ends"_s
                    : u"the selection page is shown; a system is loaded when its button is pressed"_s);
    for (const QString& shortKey : enabled) {
        // The patient fields are read again for each system, using that system's key into the
        // action file.
        const PatientFields patient = readPatientFields(actionFile, shortKey);
        out << u"system %1 (%2), patient id %3"_s.arg(quotedText(shortKey), longName(shortKey),
                                                      quotedText(patient.id));
        try {
            const HandoverPlan plan = buildHandover(*findLauncherSystem(shortKey), patient);
            // An empty plan gets this one line, because describeHandover adds nothing for it.
            if (plan.empty())
                out << kIndent + u"hands nothing over"_s;
            out << indented(describeHandover(plan));
        } catch (const platform::Error& error) {
            out << kIndent + u"error, nothing is handed over: "_s + error.message();
            // An error in one system's hand-over is recorded, and the loop goes on to describe the
            // remaining systems.
            result.fails = true;
        }
    }
}

} // namespace

// Works on UTF-16 units and leaves non-ASCII text as it is. For example, the text a<TAB>b"c
// becomes "a\tb\"c", and the DEL character becomes \x7f.
QString quotedText(const QString& text) {
    QString out = u"\""_s;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            out += u'\\' + c;
        else if (c == u'\r')
            out += u"\\r"_s;
        else if (c == u'\n')
            out += u"\\n"_s;
        else if (c == u'\t')
            out += u"\\t"_s;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += hex(c.unicode());
        else
            out += c;
    }
    return out + u'"';
}

// Each byte is read as unsigned so that bytes 0x80 and above compare as large values and are
// escaped. For example, the byte 0xe9 becomes \xe9 instead of being printed as a character.
QString quotedBytes(const QByteArray& bytes) {
    QString out = u"\""_s;
    for (const char byte : bytes) {
        const auto b = static_cast<uchar>(byte);
        if (b == '\\' || b == '"')
            out += u'\\' + QLatin1Char(char(b));
        else if (b == '\r')
            out += u"\\r"_s;
        else if (b == '\n')
            out += u"\\n"_s;
        else if (b == '\t')
            out += u"\\t"_s;
        else if (b < 0x20 || b >= 0x7f)
            out += hex(b);
        else
            out += QLatin1Char(char(b));
    }
    return out + u'"';
}

QStringList describeFile(const QString& path, const QByteArray& bytes) {
    return {u"write file %1, Windows-1252, %2 bytes:"_s.arg(quotedText(path)).arg(bytes.size()),
            kIndent + quotedBytes(bytes)};
}

QStringList describeStart(const platform::ShellCommand& command) {
    if (command.program.isEmpty())
        return {u"start nothing (no program is named)"_s};
    QStringList lines{u"start program "_s + quotedText(command.program)};
    // Arguments are numbered from 1, one line each, so an empty argument still shows as "".
    for (qsizetype i = 0; i < command.arguments.size(); ++i)
        lines << kIndent + u"argument %1: %2"_s.arg(i + 1).arg(quotedText(command.arguments.at(i)));
    return lines;
}

QStringList describeClipboard(const QString& text) {
    return {u"clipboard text "_s + quotedText(text)};
}

QStringList describeWindowText(const QString& windowClass, const QString& text) {
    return {u"window message to the window of class %1: %2"_s.arg(quotedText(windowClass), quotedText(text))};
}

namespace {
// What a start that cannot work would do: a Windows program where wine is not installed is
// started directly, and fails unreported as the shell's start would.
QStringList startNote(const platform::ShellCommand& command) {
    const QString& program = command.program;
    // A note is added only when the program ends in .exe in any letter case, names an existing
    // file, and is not an executable the platform can run natively.
    if (program.endsWith(u".exe"_s, Qt::CaseInsensitive) && QFileInfo(program).isFile() &&
        !platform::isNativeExecutable(program))
        return {kIndent + u"(a Windows program, and wine is not installed: the start would fail, "
                          u"unreported; install wine)"_s};
    return {};
}
} // namespace

QStringList describeHandover(const HandoverPlan& plan) {
    QStringList lines;
    // The if constexpr chain picks the description by step type; a step type outside the chain
    // adds no line.
    for (const HandoverStep& each : plan) {
        std::visit(
            [&](const auto& s) {
                using Step = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<Step, step::WriteFile>)
                    lines << describeFile(s.path, s.bytes);
                else if constexpr (std::is_same_v<Step, step::ShowMessage>)
                    lines << u"message box "_s + quotedText(s.text);
                else if constexpr (std::is_same_v<Step, step::StartProgram>)
                    lines << describeStart(platform::resolveShellCommand(s.file, s.parameters))
                          << startNote(platform::resolveShellCommand(s.file, s.parameters));
                else if constexpr (std::is_same_v<Step, step::SetClipboard>)
                    lines << describeClipboard(s.text);
                else if constexpr (std::is_same_v<Step, step::AddMemoLine>)
                    lines << u"memo line "_s + quotedText(s.line);
                else if constexpr (std::is_same_v<Step, step::SetWindowText>)
                    lines << describeWindowText(s.windowClass, s.text);
            },
            each);
    }
    return lines;
}

DryRun dryRun(const QString& actionFile, const QString& serverFromCommandLine) {
    DryRun result;
    result.lines << u"dry run of the action file %1: nothing below is done"_s.arg(quotedText(actionFile));
    try {
        const QFileInfo file(actionFile);
        // A missing file is not a failure here: the run falls through and reads it the same way
        // the real run does.
        if (!file.exists()) {
            result.lines << u"the action file does not exist; the run would find no action in it"_s;
        } else if (QFile readable(actionFile); !file.isFile() || !readable.open(QIODevice::ReadOnly)) {
            // The real run reads it as empty and does nothing: whoever wrote it meant an action.
            result.lines << u"the action file cannot be read (%1); the run would find no action in it and "
                            u"do nothing"_s.arg(file.isDir() ? u"it is a folder"_s : readable.errorString());
            result.fails = true;
            return result;
        }
        const ActionFile action = readActionFile(actionFile);
        // As start-up reads them, without storing the server address of the command line.
        const auto key = openSettingsKeyReadOnly();
        // Without a settings key, the defaults of StartupSettings stand in for the stored values.
        StartupSettings stored = key ? storedStartupSettings(*key) : StartupSettings{};
        // The command-line server replaces the stored one only in this copy; nothing is written
        // back.
        if (!serverFromCommandLine.isEmpty())
            stored.serverIP = serverFromCommandLine;
        // Any action other than print or images only opens the settings window in the real run.
        if (action.action == kActionPrint)
            dryRunPrint(action, stored, result);
        else if (action.action == kActionImages)
            dryRunImages(actionFile, result);
        else
            result.lines << u"action %1: not print or images, so the settings window opens and nothing else "
                            u"is done"_s.arg(quotedText(action.action));
    } catch (const platform::Error& error) {
        // Errors from reading the action file or the settings land here and are recorded as a
        // failing line; they are not passed on to the caller.
        result.lines << u"error, the run would stop here: "_s + error.message();
        result.fails = true;
    }
    return result;
}

} // namespace clienttools
