// The practice the campaigns are for: the practice list and its dialog.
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

// Shown on the practice button, which is then disabled, when the query returns no practices at
// all.
const QString kNoPracticeInDatabase = QStringLiteral("No practice in the database");
// Shown when OK is pressed with nothing picked in the combo box.
const QString kChoosePracticeFirst = QStringLiteral("You need to choose a practice before sending");

} // namespace

// The dialog has no close button, so Escape only hides it, and Return presses OK as the default
// button. It is added to overlays_ along with the window's other overlays.
void TForm1::buildPracticeDialog() {
    RectangleChoosePractice = new Overlay(QStringLiteral("RectangleChoosePractice"),
                                          QStringLiteral("Choose which practice you are sending for..."),
                                          QSize(440, 118), QString(), this);
    ComboBoxSelectedPractice = new QComboBox(RectangleChoosePractice->box());
    ComboBoxSelectedPractice->setObjectName(QStringLiteral("ComboBoxSelectedPractice"));
    ComboBoxSelectedPractice->setPlaceholderText(QStringLiteral("Select a practice"));
    ComboBoxSelectedPractice->setAccessibleName(QStringLiteral("Practice"));
    Button17 = newButton(QStringLiteral("Button17"), QStringLiteral("&OK"), RectangleChoosePractice->box());
    RectangleChoosePractice->setDefaultButton(Button17);
    // Closed at start-up before anything had the focus: the way back to it takes it.
    RectangleChoosePractice->setFocusAfter(ButtonChoosePractice);
    auto* content = RectangleChoosePractice->content();
    content->addSpacing(8);
    content->addWidget(ComboBoxSelectedPractice);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(Button17);
    content->addLayout(row);
    content->addStretch(1);
    overlays_.append(RectangleChoosePractice);
}

// PracticeList and the combo box are filled from one query in the same order, so a combo index is
// also a PracticeList index, which choosePractice relies on.
void TForm1::loadPractices() {
    platform::Dataset& query = *data_.PgQuery1;
    query.close();
    query.setSql(kPracticeStatement);
    query.open();
    for (query.first(); !query.eof(); query.next()) {
        const QString id = query.field(QStringLiteral("practice_id")).text();
        const QString name = query.field(QStringLiteral("practice_name")).text();
        PracticeList.append({id, name});
        ComboBoxSelectedPractice->addItem(name);
    }
    query.close();
    // Nothing is preselected, so the placeholder shows and takeChosenPractice reads -1 until the
    // user picks a practice.
    ComboBoxSelectedPractice->setCurrentIndex(-1);

    // With one practice, it is taken at once without the dialog and the campaigns table is opened
    // without setting a filter here. With several, the dialog asks. With none, the button says so
    // and is disabled.
    if (PracticeList.size() == 1) {
        SelectedPractice = PracticeList.first().first;
        ButtonChoosePractice->setText(buttonCaption(PracticeList.first().second));
        data_.PgTableCampaigns->open();
    } else if (PracticeList.size() > 1) {
        RectangleChoosePractice->show();
    } else {
        // Nothing to choose from: say so instead of offering an empty choice that cannot be confirmed.
        ButtonChoosePractice->setText(kNoPracticeInDatabase);
        ButtonChoosePractice->setEnabled(false);
    }
    // This runs on every branch, so the New Campaign button matches whether SelectedPractice was
    // set.
    updateNewCampaignButton();
}

void TForm1::showPracticeChoice() {
    RectangleChoosePractice->show();
}

void TForm1::takeChosenPractice() {
    const int index = ComboBoxSelectedPractice->currentIndex();
    // An index of -1 means nothing has been picked yet; the dialog stays open behind the message.
    if (index < 0) {
        platform::dialogs().showMessage(kChoosePracticeFirst);
        return;
    }
    choosePractice(index);
    // The button is updated only after choosePractice, so it sees the new SelectedPractice.
    updateNewCampaignButton();
    RectangleChoosePractice->hide();
}

void TForm1::choosePractice(int index) {
    SelectedPractice = PracticeList.at(index).first;
    ButtonChoosePractice->setText(buttonCaption(PracticeList.at(index).second));
    platform::Dataset& campaigns = *data_.PgTableCampaigns;
    // The table is closed before its filter is replaced and reopened afterwards, so the new filter
    // is in force when it opens. The id is copied into the lambda, so the filter keeps this
    // practice even if SelectedPractice changes later.
    campaigns.close();
    const QString practice = SelectedPractice;
    campaigns.setFilter([practice](const platform::Record& row) {
        return row.value(QStringLiteral("practice_id")).text() == practice;
    });
    campaigns.open();
}

} // namespace campaigns
