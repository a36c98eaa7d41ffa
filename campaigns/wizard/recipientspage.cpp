// The wizard's second page: the recipients, as the first page's choices select them.
#include "campaigns/wizard/newcampaign.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/wizard/wizardwidgets.h"
#include "platform/dataset.h"
#include "platform/datasetmodel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace campaigns {

// The Back and Next buttons go in the page's button bar. The grid shows the patient-list dataset
// through a model and is filled only when showRecipients opens that dataset.
QWidget* NewCampaignWizard::buildRecipientsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabItemRecipients"));
    QVBoxLayout* layout =
        pageWithButtonBar(page, Button10 = newButton("Button10", QStringLiteral("&Back"), page),
                          Button5 = newButton("Button5", QStringLiteral("&Next (View Documents)"), page));
    Grid2 = named(new QTableView(page), "Grid2");
    Grid2->setAccessibleName(QStringLiteral("Recipients"));
    recipientsModel_ = new platform::DatasetModel(*data_.PgQueryPatientList, {}, this);
    platform::bindView(Grid2, recipientsModel_);
    // The grid is read-only and selects one whole row at a time. It has no row numbers and fixed
    // 22-pixel rows.
    Grid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid2->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid2->verticalHeader()->hide();
    Grid2->verticalHeader()->setDefaultSectionSize(22);
    Grid2->setAlternatingRowColors(true);
    Grid2->horizontalHeader()->setStretchLastSection(true);
    // Arrows move between rows; Tab goes on to the next control.
    Grid2->setTabKeyNavigation(false);
    layout->addWidget(Grid2, 1);
    return page;
}

// The method list holds only the ticked methods, so only patients whose preference is one of them
// are listed. A chosen mailing list takes precedence over All Active Patients. If neither is
// chosen, setSql is not called and open runs the statement the dataset already holds.
void NewCampaignWizard::showRecipients() {
    const QString methods = methodList(CheckBoxSendSMS->isChecked(), CheckBoxSendEmail->isChecked(),
                                       CheckBoxSendLetter->isChecked());
    platform::Dataset& recipients = *data_.PgQueryPatientList;
    if (ComboBoxMailingList->currentIndex() >= 0)
        recipients.setSql(recipientsStatementForList(preferenceKey(),
                                                     selectedId(ComboBoxMailingList, mailingLists), methods));
    else if (CheckBoxAllPatients->isChecked())
        recipients.setSql(recipientsStatementForAllActive(preferenceKey(), methods));
    recipients.open();
    // Page index 1 is this recipients page; the settings page comes first.
    showPage(1);
}

} // namespace campaigns
