#pragma once

#include "ui/systemtabs.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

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

// The one window of Client Tools: settings window, print view and imaging choice. Its
// creation runs the start-up sequence, including the action of this run. The start-up keeps
// what it shows as values; the controls are built only after it, or when a print needs its
// view, so a run that ends during start-up (one imaging system) builds no page, tab or font
// and never creates a native window.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    // arguments: the process's arguments, the program's own path first.
    explicit TForm1(const QStringList& arguments, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up, in its nine steps; runs inside the error guard.
    void FormCreate();
    void ProcessActionFile();
    // Restores what a print changed, logs and ends the process.
    void resetProgram();
    void ColorButton1Click();

    // Printing (printing/): the print action of an action file and what it changes and restores.
    void printAction(const QString& type, const QString& patientId, const QString& docsFolder);
    void SetDefaultPrinter(const QString& name);
    QString CurrentDefaultPrinter();
    void setIE();
    void resetIE();
    void PrintLoadedPage();
    void WebBrowser1NavigateComplete2();
    void ColorButton2Click();

    // The imaging launcher (imaging/).
    void RunImagingAction();
    void LoadImagingSystem(const QString& shortKey, int index, int lastIndex);
    void ImagingButtonClick(QObject* sender);

    // The settings window (ui/). Every handler reads or writes the settings key at once.
    // Tab shown: fill the tab's controls from the store (fields, "Enabled", then the rest).
    void TabSheet2Show();
    void TabSheet19Show();
    void SystemTabShow(const SystemTab& tab);
    // The families bound from the tables: a check box writes "True"/"False" to its value, a
    // field writes its text when left, a browse button stores and shows the picked path.
    void CheckBoxClick(QCheckBox* box, const QString& value);
    void FieldExit(QLineEdit* edit, const QString& value, FieldKind kind);
    void BrowseButtonClick(QLineEdit* edit, const QString& value, BrowseMode mode);
    void Button2Click();
    void Button3Click();
    void ComboBoxApptTypeChange();
    void ComboBoxReceiptTypeChange();
    void RadioGroupDigoraNameFormatClick();
    void PageControl2Exit();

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

    // Builds the controls once and gives them what start-up has shown so far; later texts
    // go to the controls directly.
    void buildWindow();

    // Components reached by the rules (null until buildWindow); every component also carries
    // its name as objectName.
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

private:
    // What start-up shows, kept until the controls exist.
    void addMemoLine(const QString& line);
    void showLabel3(const QString& text);
    void showLabel4(const QString& text);
    void addImagingButton(const QString& shortKey);
    void makeImagingButton(const QString& shortKey);
    QStringList memoLines;
    QString label3Text = QStringLiteral("---");
    QString label4Text = QStringLiteral("---");
    int currentPage = 0;
    QStringList imagingButtons;
    // Start-up got as far as listing the printers / showing the stored printers and types.
    bool printersListed = false;
    bool storedShown = false;

    void buildHeader();
    // Each page is built in its own file.
    void buildPrintersPage(QWidget* page);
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
};

} // namespace clienttools
