#pragma once

#include "campaigns/main/dashboard.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <utility>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;

namespace platform {
class DatasetModel;
class InstanceLock;
} // namespace platform

namespace campaigns {

class ActionsChart;
class DeliveryChart;
class NewCampaignWizard;
class Overlay;
class SentFormatChart;
class TDataModule2;

inline const QString kApplicationTitle = QStringLiteral("Campaign Manager for Orivex");

// The main window: campaigns of the chosen practice on the left, the figures of the one
// clicked on the right, and the dialogs as overlays inside the window.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(TDataModule2& data, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up of the window: single instance, the check that Orivex started it, the
    // practice list. False when the program must end (the message has been shown and the
    // end asked for); the window is then not to be shown.
    bool FormCreate();

    TDataModule2& dataModule() const { return data_; }

    // Fields other parts of the program read.
    QString webServerAddr;
    QString SelectedPractice;
    QList<std::pair<QString, QString>> PracticeList; // (practice_id, practice_name)
    int selected_campaign = 0;                       // the highlighted campaign, whose figures are shown

    // The practice (practicechoice.cpp).
    void showPracticeChoice();
    void takeChosenPractice();
    // The top bar.
    void openDocumentEditor();
    void startNewCampaign();
    // The campaign list, its figures and Delete (campaignlist.cpp); key: the key released in the search box.
    void searchByName(int key);
    void clearSearch();
    void showCampaignFigures(int row);
    void askToDeleteCampaign();
    void deleteCampaign();
    void keepCampaign();
    // The results list (campaignresults.cpp).
    void openCampaignResults();
    void closeCampaignResults();
    void viewSendResult();
    void sortResults(int column);

    // Opens the results list of a campaign (its id as text) after a feedback check.
    void showCampaignResults(const QString& campaignId);
    // Asks the web server to bring the mailing statuses up to date; a failure is only told.
    void checkFeedback();

    const ResultsSort& resultsSort() const { return sort_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTopBar(QWidget* page);
    QWidget* buildLeftPanel(QWidget* page);
    QWidget* buildRightPanel(QWidget* page);
    void buildPracticeDialog();
    void buildDeleteDialog();
    void buildResultsOverlay();
    void wireHandlers();
    void loadPractices();
    void choosePractice(int index);
    // The controls beneath are out of reach while an overlay is shown.
    void updateBlocking();
    // The figures of the highlighted campaign; with none highlighted, those of the start.
    void showHighlightedCampaign();
    void clearFigures();
    // "New Campaign" is offered only once a practice is chosen; its tooltip says why not.
    void updateNewCampaignButton();
    // After a send: the new campaign is highlighted and its figures shown.
    void highlightCampaign(int campaignId);

    TDataModule2& data_;
    std::unique_ptr<platform::InstanceLock> instanceLock_;
    ResultsSort sort_;

    QWidget* page_ = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* ButtonDeleteCampaign = nullptr;
    QPushButton* Button16 = nullptr;
    QPushButton* ButtonChoosePractice = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button8 = nullptr;
    QTableView* Grid1 = nullptr;
    platform::DatasetModel* campaignsModel_ = nullptr;
    int rowBeforePress_ = -1; // the highlighted row when the mouse went down on the grid
    QLabel* LabelCStatMC = nullptr;
    QLabel* LabelCStatPR = nullptr;
    QLabel* LabelCStatDel = nullptr;
    QLabel* LabelCStatInv = nullptr;
    SentFormatChart* TMSFMXChartSentFormat = nullptr;
    DeliveryChart* TMSFMXChartDeliveryStatus = nullptr;
    ActionsChart* TMSFMXChartActions = nullptr;

    Overlay* RectangleChoosePractice = nullptr;
    QComboBox* ComboBoxSelectedPractice = nullptr;
    QPushButton* Button17 = nullptr;

    Overlay* RectangleDeleteCampaign = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button7 = nullptr;
    QLabel* LabelDeleteCampaignName = nullptr;

    Overlay* RectangleCampaignResults = nullptr;
    QPushButton* Button13 = nullptr;
    QTableView* TMSFMXLiveGrid1 = nullptr;
    platform::DatasetModel* resultsModel_ = nullptr;
    QList<Overlay*> overlays_;
    NewCampaignWizard* RectangleNewCampaign = nullptr;
};

} // namespace campaigns
