#pragma once

#include "campaigns/main/overlay.h"
#include "campaigns/sending/sender.h"
#include "campaigns/wizard/wizardrules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace platform {
class DatasetModel;
class HttpClient;
} // namespace platform

namespace campaigns {

class RevenueChart;
class TDataModule2;

// Recipient lists longer than this are written with a progress dialog that can stop the send.
inline constexpr int kProgressAbove = 300;
inline const QString kSendStopped =
    QStringLiteral("Sending was stopped before it finished: no campaign and no mailings were saved.");
// Asked when Escape would close a wizard in which a campaign type has been chosen.
inline const QString kCloseWizardQuestion =
    QStringLiteral("Close the new campaign without sending it? What you have entered will be lost.");

// The new-campaign wizard: an overlay over the main window with three pages (settings,
// recipients, documents), whose last button writes the campaign for the practice server to send.
class NewCampaignWizard : public Overlay {
    Q_OBJECT
public:
    // What the wizard needs of the main window: its data module and the chosen practice.
    NewCampaignWizard(TDataModule2& data, std::function<QString()> selectedPractice, QWidget* window);
    ~NewCampaignWizard() override;

    // "New Campaign": shows the wizard and starts it afresh.
    void startNewCampaign();

    // Fields other parts read.
    QString campaign_type;
    QStringList helpTextArray;
    QList<std::pair<QString, QString>> smsDocs, emailDocs, postalDocs; // (name, doc_id)
    QList<std::pair<QString, QString>> mailingLists;                   // (mailing_list_name, run_id)
    int send_total = 0;

    // Page 1: the campaign's settings, with the counts and the revenue.
    void chooseCampaignType(int kind);
    void tickMethod(int method);
    void chooseMailingList();
    void tickAllPatients();
    void showRevenue();
    void resetNewCampaign();
    void loadDocumentLists();
    void updateNextButton();
    void countRecipients();
    // Page 2: the recipients.
    void showRecipients();
    void backToSettings();
    // Page 3: previews, the email's subject and attachments, and Send.
    void showDocuments();
    void backToRecipients();
    void showPreview(int method);
    void previewLoaded();
    void addAttachments();
    void sendCampaign();
    // Cancel, the close button and Escape: asks first once a campaign type is chosen (every
    // other input needs one), then hides the wizard.
    void closeWizard();

Q_SIGNALS:
    // A campaign was written; the main window highlights it.
    void campaignSent(int campaignId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* firstControl() const override;
    void cancel() override;

private:
    // One communication method: its tick box, document list, the list's pairs and preview.
    struct Method {
        QCheckBox* box;
        QComboBox* documents;
        QList<std::pair<QString, QString>>* pairs;
        QPushButton* preview;
        PreviewKind kind;
    };

    QWidget* buildSettingsPage();
    QWidget* buildRecipientsPage();
    QWidget* buildDocumentsPage();
    void wireHandlers();
    // Shows page 0 to 2 with the focus on its first control. Return presses the page's Next
    // button (none on the last page: Return in the subject box must not send).
    void showPage(int page);
    void showHint(int index);
    // The preference key of the type button that is set; empty when none is.
    QString preferenceKey() const;
    QString selectedId(const QComboBox* list, const QList<std::pair<QString, QString>>& pairs) const;
    bool recipientsChosen() const;
    // The campaign row as the inputs give it, before any attachment is uploaded.
    CampaignRow campaignRow() const;
    // Writes the campaign and its mailings, with a progress window that can stop it for long
    // lists; nullopt when stopped.
    std::optional<int> writeRows(const CampaignRow& row, const QList<Recipient>& recipients);

    TDataModule2& data_;
    std::function<QString()> selectedPractice_;
    // The window's HTTP client for the uploads, made at the first one and kept for the life of
    // the window, so the server's cookies go back with every later upload.
    std::unique_ptr<platform::HttpClient> IdHTTP1;

    QTabWidget* TabControl2 = nullptr;
    QPushButton* Button12 = nullptr;
    QPushButton* ButtonNext1 = nullptr;
    QButtonGroup* campaignType = nullptr;
    QList<QRadioButton*> typeButtons_;
    QFrame* RectangleHighlight1 = nullptr;
    QLineEdit* EditCampaignName = nullptr;
    QCheckBox* CheckBoxSendSMS = nullptr;
    QCheckBox* CheckBoxSendEmail = nullptr;
    QCheckBox* CheckBoxSendLetter = nullptr;
    QComboBox* ComboBoxDocSMS = nullptr;
    QComboBox* ComboBoxDocEmail = nullptr;
    QComboBox* ComboBoxDocLetter = nullptr;
    QComboBox* ComboBoxMailingList = nullptr;
    QCheckBox* CheckBoxAllPatients = nullptr;
    QLineEdit* EditRpR = nullptr;
    QLabel* LabelSMSCount = nullptr;
    QLabel* LabelEmailCount = nullptr;
    QLabel* LabelLetterCount = nullptr;
    QLabel* LabelNoneCount = nullptr;
    QLabel* LabelTotalCount = nullptr;
    QLabel* LabelSMSCost = nullptr;
    QLabel* LabelRevenue = nullptr;
    RevenueChart* TMSFMXChartPotential = nullptr;
    QLabel* HelpText = nullptr;

    QPushButton* Button10 = nullptr;
    QPushButton* Button5 = nullptr;
    QTableView* Grid2 = nullptr;
    platform::DatasetModel* recipientsModel_ = nullptr;

    QPushButton* Button11 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* ButtonPreviewSMS = nullptr;
    QPushButton* ButtonPreviewEmail = nullptr;
    QPushButton* ButtonPreviewLetter = nullptr;
    QLineEdit* EditEmailSubject = nullptr;
    QListWidget* TMSFMXListEditorAttachments = nullptr;
    QPushButton* Button9 = nullptr;
    QVBoxLayout* previewArea_ = nullptr;
    // Made at the first preview: the web engine is loaded only then.
    QWidget* WebBrowserPreview = nullptr;

    QList<Method> methods_;
};

} // namespace campaigns
