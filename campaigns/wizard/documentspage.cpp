// The wizard's third page: previews, the email's subject and attachments, and Send.
#include "campaigns/wizard/newcampaign.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/sending/sender.h"
#include "campaigns/wizard/previewview.h"
#include "campaigns/wizard/wizardwidgets.h"
#include "platform/clock.h"
#include "platform/database.h"
#include "platform/dataset.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/http.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace campaigns {

namespace {

const QString kChooseAttachments = QStringLiteral("Choose attachments");

} // namespace

// Lays out the third page. It holds the Back and Send bar, one preview button per method, the
// subject box, and the attachment list with its + button. Below them sits a framed area that
// receives the web preview when it is first made.
QWidget* NewCampaignWizard::buildDocumentsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabItemDocuments"));
    // Back and Send are assigned to Button11 and Button6 here, inside the call, so they exist
    // before wireHandlers connects them.
    QVBoxLayout* layout =
        pageWithButtonBar(page, Button11 = newButton("Button11", QStringLiteral("&Back"), page),
                          Button6 = newButton("Button6", QStringLiteral("&Send"), page));

    auto* previews = new QHBoxLayout;
    ButtonPreviewSMS = newButton("ButtonPreviewSMS", QStringLiteral("Preview S&MS"), page);
    ButtonPreviewEmail = newButton("ButtonPreviewEmail", QStringLiteral("Set-up && Preview &Email"), page);
    ButtonPreviewLetter = newButton("ButtonPreviewLetter", QStringLiteral("Preview &Letter"), page);
    previews->addWidget(ButtonPreviewSMS);
    previews->addWidget(ButtonPreviewEmail);
    previews->addWidget(ButtonPreviewLetter);
    previews->addStretch(1);
    layout->addLayout(previews);

    auto* email = new QGridLayout;
    auto* subject = new QLabel(QStringLiteral("S&ubject:"), page);
    email->addWidget(subject, 0, 0);
    EditEmailSubject = named(new QLineEdit(page), "EditEmailSubject");
    subject->setBuddy(EditEmailSubject);
    email->addWidget(EditEmailSubject, 0, 1, 1, 2);
    auto* attachments = new QLabel(QStringLiteral("A&ttachments:"), page);
    email->addWidget(attachments, 1, 0, Qt::AlignTop);
    TMSFMXListEditorAttachments = named(new QListWidget(page), "TMSFMXListEditorAttachments");
    attachments->setBuddy(TMSFMXListEditorAttachments);
    // A list reads its own name only, not its label's.
    TMSFMXListEditorAttachments->setAccessibleName(QStringLiteral("Attachments"));
    // Names run left to right and wrap into more rows within the fixed 56-pixel height, so a long
    // list does not widen the page.
    TMSFMXListEditorAttachments->setFlow(QListView::LeftToRight);
    TMSFMXListEditorAttachments->setWrapping(true);
    TMSFMXListEditorAttachments->setSpacing(3);
    TMSFMXListEditorAttachments->setFixedHeight(56);
    email->addWidget(TMSFMXListEditorAttachments, 1, 1);
    Button9 = newButton("Button9", QStringLiteral("+"), page);
    Button9->setFixedWidth(32);
    Button9->setToolTip(QStringLiteral("Add attachments"));
    Button9->setAccessibleName(Button9->toolTip());
    email->addWidget(Button9, 1, 2, Qt::AlignTop);
    email->setColumnStretch(1, 1);
    layout->addLayout(email);

    auto* area = named(new QFrame(page), "PreviewArea");
    area->setFrameShape(QFrame::StyledPanel);
    // Kept so that showPreview can add the view later. Its parent widget is this frame.
    previewArea_ = new QVBoxLayout(area);
    previewArea_->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(area, 1);
    return page;
}

void NewCampaignWizard::showDocuments() {
    // The old preview stays hidden until the next load finishes, so returning to the page does not
    // show a stale document.
    if (WebBrowserPreview)
        WebBrowserPreview->hide();
    // Each preview button follows its method's document list: a disabled list means no preview for
    // that method.
    for (const Method& method : methods_)
        method.preview->setEnabled(method.documents->isEnabled());
    // The subject is reset to the campaign name each time the page is shown, which replaces
    // anything typed into it earlier.
    EditEmailSubject->setText(EditCampaignName->text());
    showPage(2);
}

void NewCampaignWizard::showPreview(int method) {
    const Method& chosen = methods_.at(method);
    const QString docId = selectedId(chosen.documents, *chosen.pairs);
    const platform::Dataset& recipients = *data_.PgQueryPatientList;
    // When the recipient dataset has no current row, the patient id is empty and the preview URL
    // is built without a patient.
    const QString patientId =
        recipients.currentRow() >= 0 ? recipients.field(QStringLiteral("patient_id")).text() : QString();
    // The view is made on the first preview only, and it stays hidden until its first load
    // finishes. The handler registered below then calls previewLoaded, which shows it.
    if (!WebBrowserPreview) {
        WebBrowserPreview = createPreviewView(previewArea_->parentWidget());
        WebBrowserPreview->setObjectName(QStringLiteral("WebBrowserPreview"));
        WebBrowserPreview->hide();
        previewArea_->addWidget(WebBrowserPreview);
        // The handler runs through platform::guard, like the handlers connected in wireHandlers.
        qobject_cast<PreviewView*>(WebBrowserPreview)->setLoadFinishedHandler([this] {
            platform::guard([this] { previewLoaded(); });
        });
    }
    qobject_cast<PreviewView*>(WebBrowserPreview)
        ->navigate(QUrl(previewUrl(data_.webBase(), chosen.kind, docId, patientId)));
}

void NewCampaignWizard::previewLoaded() {
    WebBrowserPreview->show();
}

// A cancelled dialog returns no list, shows kOpenFileCancelled and adds nothing. Chosen paths are
// appended, so picking a file twice lists it twice.
void NewCampaignWizard::addAttachments() {
    const auto files = platform::dialogs().openFiles(kChooseAttachments, QDir::currentPath(), QString());
    if (!files) {
        platform::dialogs().showMessage(kOpenFileCancelled);
        return;
    }
    TMSFMXListEditorAttachments->addItems(*files);
}

// When no mailing list is chosen, reportRunId keeps kAllActivePatientsRun. emailAttachments stays
// empty here, because sendCampaign fills it only after the upload.
CampaignRow NewCampaignWizard::campaignRow() const {
    CampaignRow row;
    row.campaignType = campaign_type;
    row.campaignName = EditCampaignName->text();
    if (ComboBoxMailingList->currentIndex() >= 0)
        row.reportRunId = selectedId(ComboBoxMailingList, mailingLists);
    row.revenuePerRecipient = revenueValue(EditRpR->text());
    const auto documentId = [this](int method) {
        const QString id = selectedId(methods_.at(method).documents, *methods_.at(method).pairs);
        // If the email list gives an empty id, emailDoc becomes kNoDocument.
        return id.isEmpty() ? kNoDocument : id;
    };
    row.smsDoc = documentId(0);
    row.emailDoc = documentId(1);
    row.postalDoc = documentId(2);
    row.emailSubject = EditEmailSubject->text();
    // The message count is send_total as it stands, not the size of the recipient list that
    // sendCampaign reads later.
    row.messageCount = send_total;
    row.practiceId = selectedPractice_();
    return row;
}

void NewCampaignWizard::sendCampaign() {
    CampaignRow row = campaignRow();
    QStringList files;
    for (int i = 0; i < TMSFMXListEditorAttachments->count(); ++i)
        files.append(TMSFMXListEditorAttachments->item(i)->text());
    if (!files.isEmpty()) {
        // One stamp per send files all of this send's attachments together and also begins their
        // attachment text.
        const QString stamp = attachmentStamp(platform::clock().now());
        // Made at the first upload and kept in IdHTTP1, so later sends reuse the same client.
        if (!IdHTTP1) {
            platform::HttpOptions options;
            options.accept = platform::kBrowserLikeAccept;
            IdHTTP1 = platform::makeHttpClient(options);
        }
        // Upload problems are shown through the callback. The attachment text is built from the
        // names returned, so an empty result leaves emailAttachments empty.
        const QStringList names =
            uploadAttachments(*IdHTTP1, data_.webBase(), files, stamp,
                              [](const QString& message) { platform::dialogs().showMessage(message); });
        row.emailAttachments = attachmentText(stamp, names);
    }

    QList<Recipient> recipients;
    const platform::Dataset& list = *data_.PgQueryPatientList;
    // A closed dataset gives no recipients. Each recipient is a patient_id with its pref_value
    // exactly as read.
    for (int i = 0; list.isOpen() && i < list.rowCount(); ++i)
        recipients.append({list.value(i, QStringLiteral("patient_id")).text(),
                           list.value(i, QStringLiteral("pref_value")).text()});

    // written stays empty when the progress dialog stops the send. toldAfterwards holds a notice
    // that is shown only once the wizard has closed.
    std::optional<int> written;
    QString toldAfterwards;
    try {
        written = writeRows(row, recipients);
    } catch (const CommitReplyLost& lost) {
        // Nothing is said before the database has been asked: a second Send of a campaign that
        // was saved would write every mailing twice.
        switch (lookUpSendOutcome(data_.PgConnection1, lost)) {
        // The send carries on as a success, using the campaign id that the exception carries.
        case SendOutcome::Saved:
            written = lost.campaignId;
            toldAfterwards = kSavedDespiteLostReply.arg(row.campaignName);
            break;
        // NotSaved and Unknown both return with the wizard still open. The Unknown message names
        // the campaign so the user can search for it before pressing Send again.
        case SendOutcome::NotSaved:
            platform::dialogs().showError(sendFailureMessage(lost));
            return;
        case SendOutcome::Unknown:
            platform::dialogs().showError(kSendOutcomeUnknown.arg(row.campaignName, lost.message()));
            return;
        }
    } catch (const platform::DatabaseError& error) {
        // The transaction left nothing behind; the wizard stays open for another Send.
        platform::dialogs().showError(sendFailureMessage(error));
        return;
    }
    // Reached only after a cancelled progress dialog. The wizard stays open.
    if (!written) {
        platform::dialogs().showMessage(kSendStopped);
        return;
    }
    // The table is refreshed before campaignSent is emitted, so the new row is already there when
    // the signal is handled.
    data_.PgTableCampaigns->refresh();
    hide();
    Q_EMIT campaignSent(*written);
    // The lost-reply notice appears after the wizard has hidden and the signal has been sent.
    if (!toldAfterwards.isEmpty())
        platform::dialogs().showMessage(toldAfterwards);
}

std::optional<int> NewCampaignWizard::writeRows(const CampaignRow& row, const QList<Recipient>& recipients) {
    // Lists of up to kProgressAbove recipients are written with no dialog, so they cannot be
    // stopped.
    if (recipients.size() <= kProgressAbove)
        return writeCampaign(data_.PgConnection1, row, recipients);
    // The range runs from 0 to the recipient count. Auto-close and auto-reset are off, so reaching
    // the maximum neither hides nor resets the dialog before writeCampaign returns. A minimum
    // duration of 0 shows it at once.
    QProgressDialog progress(QStringLiteral("Saving the campaign's mailings..."), QStringLiteral("Cancel"), 0,
                             int(recipients.size()), window());
    progress.setObjectName(QStringLiteral("SendProgress"));
    progress.setWindowTitle(QStringLiteral("Sending"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    return writeCampaign(data_.PgConnection1, row, recipients, [&progress](int done, int total) {
        progress.setLabelText(
            QStringLiteral("Saving the campaign's mailings: %1 of %2").arg(done).arg(total));
        progress.setValue(done);
        // Repaints the window and takes a click on Cancel between two round trips.
        QApplication::processEvents();
        // Returning false after Cancel asks writeCampaign to stop. writeRows then passes that on
        // as nullopt.
        return !progress.wasCanceled();
    });
}

} // namespace campaigns
