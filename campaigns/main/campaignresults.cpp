// A campaign's results list: the feedback check, the sort, and the send report.
#include "campaigns/main/mainform.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/data/settings.h"
#include "campaigns/data/urlopen.h"
#include "campaigns/editor/doceditor.h"
#include "campaigns/main/charts.h"
#include "campaigns/main/feedback.h"
#include "campaigns/main/mainwidgets.h"
#include "campaigns/main/overlay.h"
#include "campaigns/wizard/newcampaign.h"
#include "platform/busycursor.h"
#include "platform/datasetmodel.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/inifile.h"
#include "platform/processend.h"
#include "platform/singleinstance.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace campaigns {

namespace {

// Joined between the web base and the current campaign's mailing_result value to form the address
// of its send report.
const QString kSendReportPath = QStringLiteral("/orivex_docs/document_results/");

} // namespace

// Builds the results overlay: a bar holding the send report button above a grid of five columns
// with fixed widths, the two dates shown through shortDateTime.
void TForm1::buildResultsOverlay() {
    RectangleCampaignResults =
        new Overlay(QStringLiteral("RectangleCampaignResults"), QStringLiteral("Campaign Results"),
                    QSize(840, 600), QStringLiteral("Button2"), this);
    QWidget* box = RectangleCampaignResults->box();
    auto* bar = new QHBoxLayout;
    Button13 = newButton(QStringLiteral("Button13"), QStringLiteral("&View Send Result"), box);
    bar->addWidget(Button13);
    bar->addStretch(1);
    TMSFMXLiveGrid1 = new QTableView(box);
    TMSFMXLiveGrid1->setObjectName(QStringLiteral("TMSFMXLiveGrid1"));
    TMSFMXLiveGrid1->setAccessibleName(QStringLiteral("Mailings"));
    const QList<GridColumn> columns = {
        {{QStringLiteral("patient_name"), QStringLiteral("Patient")}, 250},
        {{QStringLiteral("mailing_status"), QStringLiteral("Status")}, 50},
        {{QStringLiteral("mailing_ddate"), QStringLiteral("Date Sent"), shortDateTime}, 130},
        {{QStringLiteral("mailing_adate"), QStringLiteral("Action Date"), shortDateTime}, 130},
        {{QStringLiteral("target"), QStringLiteral("Target")}, 200},
    };
    // The model reads PgQueryCampaignResults; sortResults later turns a clicked column back into
    // its field name through this model.
    resultsModel_ = new platform::DatasetModel(*data_.PgQueryCampaignResults, datasetColumns(columns), this);
    setUpGrid(TMSFMXLiveGrid1, resultsModel_, columns);
    // Header clicks are what sortResults answers, but no arrow is shown until a sort has been
    // chosen.
    TMSFMXLiveGrid1->horizontalHeader()->setSectionsClickable(true);
    TMSFMXLiveGrid1->horizontalHeader()->setSortIndicatorShown(false);
    // The list is what the overlay is opened for: its arrows scroll at once.
    RectangleCampaignResults->setFirstControl(TMSFMXLiveGrid1);
    RectangleCampaignResults->content()->addLayout(bar);
    RectangleCampaignResults->content()->addWidget(TMSFMXLiveGrid1, 1);
    overlays_.append(RectangleCampaignResults);
}

// Takes the campaign_id of the campaigns table's current row, as text.
void TForm1::openCampaignResults() {
    showCampaignResults(data_.PgTableCampaigns->field(QStringLiteral("campaign_id")).text());
}

// The feedback check runs first; the results query is then closed, given the campaign's condition
// and reopened, so the grid shows only that campaign's mailings.
void TForm1::showCampaignResults(const QString& campaignId) {
    checkFeedback();
    platform::Dataset& results = *data_.PgQueryCampaignResults;
    results.close();
    results.setCondition(campaignResultsCondition(campaignId));
    // The sort is dropped before the rows are read rather than after: same rows, one pass fewer.
    sort_.reset();
    results.setSortFields(QString());
    results.open();
    // The arrow is hidden to match the unsorted rows just read.
    TMSFMXLiveGrid1->horizontalHeader()->setSortIndicatorShown(false);
    RectangleCampaignResults->show();
}

void TForm1::checkFeedback() {
    // Any failure is only told: the results are shown all the same, as they stand.
    try {
        // The busy cursor lasts only for the request, so it goes back whether the request returns
        // or throws.
        const platform::BusyCursor busy;
        requestFeedbackCheck(data_.webBase());
    } catch (const std::exception& error) {
        // The message is built from the caught exception.
        platform::dialogs().showMessage(feedbackFailureMessage(error));
    }
}

void TForm1::closeCampaignResults() {
    RectangleCampaignResults->hide();
}

// Opens the send report of the campaign on the campaigns table's current row, not of a row in the
// results grid.
void TForm1::viewSendResult() {
    tUrlOpen::Open(data_.webBase() + kSendReportPath +
                   data_.PgTableCampaigns->field(QStringLiteral("mailing_result")).text());
}

void TForm1::sortResults(int column) {
    platform::Dataset& results = *data_.PgQueryCampaignResults;
    // A new column replaces the sort at once; no pass through the unsorted order is needed.
    results.setSortFields(sort_.click(resultsModel_->fieldName(column)));
    QHeaderView* header = TMSFMXLiveGrid1->horizontalHeader();
    header->setSortIndicatorShown(true);
    // An order of "ASC" shows an ascending arrow; any other order shows a descending one.
    header->setSortIndicator(column, sort_.order() == u"ASC" ? Qt::AscendingOrder : Qt::DescendingOrder);
    // The first row in the clicked column is made current only when there are rows, since index 0
    // of an empty model is not a valid index.
    if (results.rowCount() > 0)
        TMSFMXLiveGrid1->setCurrentIndex(resultsModel_->index(0, column));
}

} // namespace campaigns
