#pragma once

#include "platform/database.h"
#include "udatracker/app/practiceview.h"
#include "udatracker/app/settings.h"
#include "udatracker/report/forecast.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QToolButton;

namespace platform {
class Dataset;
class DatasetModel;
class InstanceLock;
} // namespace platform

namespace udatracker {

class ForecastPanel;
class UdaChart;

inline const QString kApplicationTitle = QStringLiteral("DIR Azuzora for Orivex");
inline const QString kWindowCaption = QStringLiteral("UDA Tracker for Orivex");
inline const QString kInstanceName = QStringLiteral("OrivexDIRAzuzora");
inline const QString kAlreadyRunning =
    QStringLiteral("The DIR azuzora is already running, check your start bar.");
inline const QString kNoContract = QStringLiteral(
    "This practice has no NHS contract configured, so there is no UDA report to show. Enter the contract "
    "number in the NHS settings of each performer in Orivex, then start the UDA Tracker again.");

// The one window: the filters, target and legend on the left, the chart over the figures grid
// on the right, and the claims of a day as an overlay over both.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up up to the first report. False when the program must end (the message has been
    // shown and the end asked for); the window is then not to be shown. A connection the
    // server refuses raises its DatabaseError.
    bool FormCreate();

    // Event handlers, named after their control and event.
    void ComboBoxContractChange();
    void ComboBoxPerformerChange();
    void ComboBoxYearChange();
    void ComboBoxMonthChange();
    void Button1Click();
    void StringGrid1CellDblClick();
    void Button2Click();
    // Saving the figures grid as CSV and the chart as a PNG picture, from their context menus.
    void ExportFiguresCsv();
    void ExportChartPng();
    // The practice view: every contract of the running year, each with its performers.
    void ShowPractice();
    void ExportPracticeCsv();
    // A line of the practice view opened: that contract's report (and performer's, on theirs).
    void OpenFromPractice(const QString& contract, const QString& staffId);

    // Rebuilds the performer list for the chosen contract, then the report.
    void LoadPerformers();
    // Rebuilds grid, target labels and chart for the current filters. A refresh asked for
    // during start-up waits for its end; one for the same filters as the report on screen,
    // with nothing changed since, is not run again.
    void RefreshReport();
    // Each column as wide as its header text in the grid's font, plus 15.
    static void FitColumnsToHeaders(QTableView* grid);

    // Fields other parts and the tests read.
    QStringList contractNos;
    QList<std::pair<QString, QString>> providers; // (display name, staff id)
    qint64 udaTarget = 0;
    QList<std::pair<QString, QString>> months; // (month name, "01".."12")

    platform::Database PgConnection1;
    platform::Dataset* PgQueryConfig;
    platform::Dataset* PgQueryFigures;
    platform::Dataset* PgQueryDetail;

    const TrackerSettings& settings() const { return settings_; }
    // Every statement sent to the database so far, in order.
    const QStringList& statementsSent() const { return statementsSent_; }
    // How many reports ran their statements so far.
    int reportsRun() const { return reportsRun_; }
    UdaChart* chart() const { return TMSFMXChart1; }
    // The pace and forecast lines of the last report, as the panel shows them.
    const QList<std::pair<QString, QString>>& forecast() const { return forecast_.lines; }
    // The running year's forecast of the last report (panel, label and dashed line).
    const YearForecast& yearForecast() const { return forecast_; }
    PracticeView* practiceView() const { return PanelPractice; }

private:
    struct ReportKey {
        QString contract, staffId, year, month;
        bool operator==(const ReportKey&) const = default;
    };

    void buildWindow();
    void connectHandlers();
    void loadContracts();
    void drawReport(const ReportKey& key);
    QString selectedContract() const;
    QString selectedStaffId() const;
    QString exportName(const QString& extension) const;
    void clearChart();
    // The staff settings and a year's claims per contract and performer, as the forecast and the
    // practice view read them.
    QList<StaffMember> readStaff();
    QList<ClaimTotals> readYearTotals(const QString& yearItem);
    void showReportArea();

    // Notes a statement as sent and hands it on.
    const QString& sent(const QString& sql);

    TrackerSettings settings_;
    QStringList statementsSent_;
    std::unique_ptr<platform::InstanceLock> instanceLock_;
    bool starting_ = false;
    std::optional<ReportKey> shown_; // the filters of the report on screen
    int reportsRun_ = 0;
    YearForecast forecast_; // of the report on screen
    struct ForecastKey {
        QString contract, staffId, year;
        QDate today;
        bool operator==(const ForecastKey&) const = default;
    };
    std::optional<ForecastKey> forecastKey_; // what keptForecast_ was worked out for
    YearForecast keptForecast_;

    QFrame* Rectangle3;
    QFrame* Rectangle1;
    QComboBox* ComboBoxContract;
    QComboBox* ComboBoxPerformer;
    QComboBox* ComboBoxYear;
    QComboBox* ComboBoxMonth;
    QFrame* Rectangle2;
    QLabel* LabelUDATarget;
    QLabel* LabelUDARange;
    QLabel* LabelUDAProjection;
    QFrame* Rectangle4;
    QLabel* TMSFMXHTMLText1;
    QToolButton* Button1;
    QWidget* Layout2;
    UdaChart* TMSFMXChart1;
    QSplitter* Splitter1;
    QTableView* StringGrid1;
    ForecastPanel* PanelForecast;
    QPlainTextEdit* Memo1;
    QLabel* LabelNoContract;
    QWidget* reportArea_; // chart, grid and forecast, under the drill-down
    QFrame* Rectangle5;
    QPushButton* Button2;
    QPushButton* ButtonPractice;
    PracticeView* PanelPractice;
    QTableView* StringGrid2;
    platform::DatasetModel* figuresModel_;
    platform::DatasetModel* detailModel_;
};

} // namespace udatracker
