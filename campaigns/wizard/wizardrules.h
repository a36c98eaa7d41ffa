#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>

namespace campaigns {

// The four kinds of campaign: the type button, the type stored with the campaign, the
// documents' server-side condition and the preference key that says how a patient wants
// this kind of message.
struct CampaignKind {
    const char* button;
    QString campaignType;
    QString documentsCondition;
    QString preferenceKey;
};
const std::array<CampaignKind, 4>& campaignKinds();
// The campaign type of newsletters, the one kind that goes by email only and may go to all patients.
inline const QString kNewsType = QStringLiteral("News");

// The six hints of the first page, by help context.
const QStringList& helpTexts();

// Which document lists a document goes into; the tests are independent, so a letter
// (doc_type 5) made for email is in both the letter and the email list.
struct DocumentLists {
    bool sms = false;
    bool letter = false;
    bool email = false;
};
DocumentLists documentListsFor(int docMedia, int docType);
// A document's entry in a list: its name and language.
QString documentEntryText(const QString& docName, const QString& docLang);

// The ticked methods as the recipient statements take them: 'sms','email','post' in that
// order, joined by commas.
QString methodList(bool sms, bool email, bool letter);

// The count of recipients by preference: for a saved mailing list or for all active patients.
QString countStatementForList(const QString& preferenceKey, const QString& runId);
QString countStatementForAllActive(const QString& preferenceKey);
// The recipients with a preference among the ticked methods, by surname and forenames.
QString recipientsStatementForList(const QString& preferenceKey, const QString& runId,
                                   const QString& methods);
QString recipientsStatementForAllActive(const QString& preferenceKey, const QString& methods);

// The figures of the statistics panel, built from the count statement's rows.
class RecipientCounts {
public:
    RecipientCounts(bool sms, bool email, bool letter) : sms_(sms), email_(email), letter_(letter) {}
    // One row: a preference value (empty for none) and its count. Each method's label takes
    // the count of its ticked method; no preference is shown but not sent to.
    void add(const QString& prefValue, int count);

    QString smsText() const { return smsText_; }
    QString emailText() const { return emailText_; }
    QString letterText() const { return letterText_; }
    QString noneText() const { return noneText_; }
    int total() const { return total_; }

private:
    bool sms_, email_, letter_;
    QString smsText_ = QStringLiteral("0");
    QString emailText_ = QStringLiteral("0");
    QString letterText_ = QStringLiteral("0");
    QString noneText_ = QStringLiteral("0");
    int total_ = 0;
};

// Ten pence per text message, in pounds, for the SMS count label's text: the shortest
// decimal form without currency sign (12 messages: 1.2).
QString smsCostText(const QString& smsCountText);

// The first page is complete: a name, a method, a document in any list, and recipients.
bool pageOneComplete(const QString& campaignName, bool anyMethodTicked, bool anyDocumentChosen,
                     bool recipientsChosen);

// The potential revenue for the typed revenue per recipient: "0" for an empty box, else
// the money format of the regional settings. A text that is not a number counts as 0.
QString revenueText(const QString& revenueBox, int sendTotal, const QLocale& locale = QLocale());
double revenueValue(const QString& revenueBox, const QLocale& locale = QLocale());

// The preview of a merged document for a patient; the letter preview asks for the same
// source as the text message one.
enum class PreviewKind { Sms, Email, Letter };
QString previewUrl(const QString& webBase, PreviewKind kind, const QString& docId, const QString& patientId);

} // namespace campaigns
