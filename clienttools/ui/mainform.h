#pragma once

#include "app/run.h"
#include "ui/systemtabs.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QThread;

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace clienttools {

class RadioGroup;
class WrappingTabWidget;

// The one window of Client Tools: settings window, print view and imaging choice. It takes
// over a run whose start-up is done (app/run.h) and shows what the run has shown so far.
class TForm1 : public QWidget, public ClientToolsRun {
    Q_OBJECT

public:
    // Carries out the start-up (with the action of this run) before the window exists, so a
    // run that ends there constructs no widget at all; otherwise builds the window.
    // args: the process's arguments, the program's own path first.
    explicit TForm1(const QStringList& args, QWidget* parent = nullptr);
    // The window of a run whose start-up is done.
    explicit TForm1(const ClientToolsRun& run, QWidget* parent = nullptr);
    ~TForm1() override;

    void ColorButton1Click();
    // The system asked the process to end (a signal): restore as "DONE" does and end.
    void endOnRequest();

    // Printing (printing/): the loaded page printed, on load and by "Print Again".
    void PrintLoadedPage();
    void WebBrowser1NavigateComplete2();
    void ColorButton2Click();

    // The imaging launcher's selection buttons (imaging/).
    void ImagingButtonClick(QObject* sender);

    // The settings window (ui/). Every handler reads or writes the settings key at once.
    // Tab shown: fill the tab's controls from the store (fields, "Enabled", then the rest).
    void TabSheet2Show();
    void TabSheet19Show();
    void SystemTabShow(const SystemTab& tab);
    // The families bound from the tables: a check box writes "True"/"False" to its value, a
    // field writes its text when left, a browse button stores and shows the picked path.
    void CheckBoxClick(QCheckBox* box, const QString& value);
    void CheckBoxLoggingClick();
    void CheckBoxSSLClick();
    void CheckBox_imaging_autoloadClick();
    void FieldExit(QLineEdit* edit, const QString& value, FieldKind kind);
    void BrowseButtonClick(QLineEdit* edit, const QString& value, BrowseMode mode);
    void Button2Click();
    void Button3Click();
    void ComboBoxApptTypeChange();
    void ComboBoxReceiptTypeChange();
    void RadioGroupDigoraNameFormatClick();
    void PageControl2Exit();

    // Components reached by the rules; every component also carries its name as objectName.
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* ColorButton1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheetPrinters = nullptr;
    QWidget* TabSheetConfig = nullptr;
    QWidget* TabSheetImaging = nullptr;
    QWidget* TabSheetChoose = nullptr;
    QListWidget* ListBoxPrinters = nullptr;
    QLabel* LabelApptDefault = nullptr;
    QLabel* LabelReceiptDefault = nullptr;
    QComboBox* ComboBoxApptType = nullptr;
    QComboBox* ComboBoxReceiptType = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* FlowPanel1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QCheckBox* CheckBoxLogging = nullptr;
    QCheckBox* CheckBoxSSL = nullptr;
    QCheckBox* CheckBox_imaging_autoload = nullptr;
    WrappingTabWidget* PageControl2 = nullptr;
    RadioGroup* RadioGroupDigoraNameFormat = nullptr;
    QLineEdit* Edit_romexis_program = nullptr;
    // The lower part of page "Printers" that holds the print view.
    QWidget* PanelBrowser = nullptr;
    QPushButton* ColorButton2 = nullptr;
    // The print view inside PanelBrowser, made on first use so that runs that never print
    // do not load the web engine (printing/).
    QWidget* WebBrowser1 = nullptr;

protected:
    // What the run shows goes to the controls at once.
    void addMemoLine(const QString& line) override;
    void showLabel3(const QString& text) override;
    void showLabel4(const QString& text) override;
    void showPage(int index) override;
    void addImagingButton(const QString& shortKey) override;
    void showPrintPage(const QString& address) override;
    // Closing the window in any way (title bar, the window manager, the session) ends the
    // run as "DONE" does.
    void closeEvent(QCloseEvent* event) override;

private:
    // Builds the controls and gives them what the run has shown so far.
    void buildWindow();
    void buildHeader();
    void giveInitialFocus();
    // Each page is built in its own file.
    void buildPrintersPage(QWidget* page);
    // Fills ListBoxPrinters from the print system in the background: the window appears at
    // once, also when the print system is slow or does not answer.
    void listPrinters();
    // Waits, within the print system's bound, for a printer list still being read.
    void endPrinterListing();
    void buildConfigPage(QWidget* page);
    void buildImagingPage(QWidget* page);
    void buildChoosePage(QWidget* page);
    QWidget* buildSystemTab(const SystemTab& tab);
    // Sets a box from the truth reading of its value; a change of state counts as a click.
    void loadCheckBox(QCheckBox* box, const QString& value);
    void loadRadioGroup(RadioGroup* group, const QString& value);
    // Runs handler (guarded) each time page becomes visible, or each time focus leaves field.
    void onShow(QWidget* page, std::function<void()> handler);
    void onExit(QWidget* field, std::function<void()> handler);

    // Hooks and the focus watch end before the controls do, so no handler runs on a
    // control that is being destroyed.
    std::vector<QObject*> hooks;
    // Edit_romexis_program holds the stored path (or the user's text) only once its tab was shown.
    bool romexisFieldLoaded = false;
    QMetaObject::Connection focusWatch;
    // The background read of the printer list; the window waits for it (it is bounded by the
    // print system's answer limit) before it goes, so the thread never outlives its owner.
    std::unique_ptr<QThread> printerListing;
    // The print page's time limit, and why it was refused (the limit ran out).
    QTimer pageTimer;
    QString pageRefusal;
};

} // namespace clienttools
