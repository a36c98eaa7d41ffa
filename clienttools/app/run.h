#pragma once

#include <QString>
#include <QStringList>

namespace clienttools {

// One run of Client Tools apart from its window: the start-up with the action of the run,
// the imaging launcher and what a print changes and restores. What the run shows (memo
// lines, labels, the page, the selection buttons, the page to print) is kept as values, so a
// run that ends during start-up (one imaging system) never makes a widget; the window
// (TForm1) takes the run over, shows the values and applies later ones to its controls.
class ClientToolsRun {
public:
    // args: the process's arguments, the program's own path first.
    explicit ClientToolsRun(const QStringList& args);
    virtual ~ClientToolsRun() = default;
    ClientToolsRun(const ClientToolsRun&) = default;
    ClientToolsRun& operator=(const ClientToolsRun&) = default;

    // Start-up, in its nine steps; startRun() runs it inside the error guard.
    void FormCreate();
    void ProcessActionFile();
    // Restores what a print changed, logs and ends the process. Runs once: a second request to
    // end (a signal while the first is finishing) does nothing.
    void resetProgram();

    // Printing (printing/): the print action of an action file and what it changes and restores.
    void printAction(const QString& type, const QString& patientId, const QString& docsFolder);
    // The first call of a print switches the default to name for this run; with restoring,
    // this run gives its switch up (the user's own default comes back once no run holds one).
    void SetDefaultPrinter(const QString& name, bool restoring = false);
    QString CurrentDefaultPrinter();
    void setIE();
    void resetIE();

    // The imaging launcher (imaging/).
    void RunImagingAction();
    void LoadImagingSystem(const QString& shortKey, int index, int lastIndex);

    // Fields set during start-up.
    QStringList arguments;
    QString serverIP;
    QString clientIP;
    QString iniFileName;
    QString apptPrinter;
    QString receiptPrinter;
    QString apptType;
    QString receiptType;
    QString wordLoc;
    QString docsLoc;
    QStringList systemShortNames;
    QStringList systemLongNames;
    // Printing state (printing/).
    QString printType;
    QString oldPrinter;
    QString oldHeader;
    QString oldFooter;
    QString oldMarginBottom;
    QString oldMarginTop;
    QString oldMarginLeft;
    QString oldMarginRight;
    // The printer this run prints on by name (the configured one it switched to); empty when
    // it switched none and prints on the user's own default.
    QString printPrinter;
    // How long the print page may take to load before the print is refused.
    inline static int pageLoadLimitMs = 60000;

protected:
    // What the run shows. Here they are kept; the window overrides them to show at once.
    virtual void addMemoLine(const QString& line);
    virtual void showLabel3(const QString& text);
    virtual void showLabel4(const QString& text);
    virtual void showPage(int index);
    virtual void addImagingButton(const QString& shortKey);
    virtual void showPrintPage(const QString& address);

    QStringList memoLines;
    QString label3Text = QStringLiteral("---");
    QString label4Text = QStringLiteral("---");
    int currentPage = 0;
    QStringList imagingButtons;
    QString printAddress;
    // Start-up got as far as listing the printers / showing the stored printers and types.
    bool printersListed = false;
    bool storedShown = false;
    // This run holds a switch of the default printer (see platform/printerswitch.h).
    bool holdsSwitch = false;
    bool ending = false;
};

// A run whose start-up (with its action) has been carried out inside the error guard. When the
// action ends the process, the real end never returns from here.
ClientToolsRun startRun(const QStringList& arguments);

} // namespace clienttools
