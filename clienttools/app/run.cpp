#include "app/run.h"

#include "app/log.h"
#include "app/startup.h"
#include "app/systems.h"
#include "printing/printview.h"

#include "platform/guard.h"
#include "platform/printerswitch.h"

namespace clienttools {

ClientToolsRun::ClientToolsRun(const QStringList& args) : arguments(args) {}

ClientToolsRun startRun(const QStringList& arguments) {
    ClientToolsRun run(arguments);
    platform::guard([&run] { run.FormCreate(); });
    return run;
}

void ClientToolsRun::FormCreate() {
    WriteLog(QStringLiteral("=== Load Client Tools ==="));
    // A default printer left switched by a run that was killed is put back before anything
    // else; a failure is shown and the start goes on.
    platform::guard([] {
        if (const QString own = platform::defaultPrinterSwitch().undoStale(); !own.isEmpty())
            WriteLog(
                QStringLiteral("Restored default printer %1, left switched by a run that ended").arg(own));
    });
    // The truth reading always counts the empty text as false (see settings).
    systemShortNames = imagingShortNames();
    systemLongNames = imagingLongNames();
    // The list is read when the window is built: a run that ends during start-up never needs
    // the print system.
    printersListed = true;

    for (const QString& argument : std::as_const(arguments))
        addMemoLine(argument);
    const CommandLine commandLine = parseCommandLine(arguments);
    serverIP = commandLine.serverIP;
    clientIP = commandLine.clientIP;
    iniFileName = commandLine.iniFileName;

    const StartupSettings stored = readStartupSettings(serverIP);
    apptPrinter = stored.apptPrinter;
    receiptPrinter = stored.receiptPrinter;
    serverIP = stored.serverIP;
    wordLoc = stored.wordLoc;
    docsLoc = stored.docsLoc;
    apptType = stored.apptType;
    receiptType = stored.receiptType;
    storedShown = true;
    showPage(0);

    if (!iniFileName.isEmpty())
        ProcessActionFile();
}

void ClientToolsRun::ProcessActionFile() {
    WriteLog(QStringLiteral("Parse ini file"));
    const ActionFile file = readActionFile(iniFileName);
    showLabel3(file.action);
    WriteLog(file.action);
    if (file.action == kActionPrint) {
        // The engine starts while the printer is switched and the window is built.
        preparePrintView();
        printAction(file.type, file.patientId, file.docsFolder);
    } else if (file.action == kActionImages)
        RunImagingAction();
}

void ClientToolsRun::addMemoLine(const QString& line) {
    memoLines.append(line);
}

void ClientToolsRun::showLabel3(const QString& text) {
    label3Text = text;
}

void ClientToolsRun::showLabel4(const QString& text) {
    label4Text = text;
}

void ClientToolsRun::showPage(int index) {
    currentPage = index;
}

void ClientToolsRun::addImagingButton(const QString& shortKey) {
    imagingButtons.append(shortKey);
}

void ClientToolsRun::showPrintPage(const QString& address) {
    printAddress = address;
}

} // namespace clienttools
