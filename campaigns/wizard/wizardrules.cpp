/*
 * These are the wizard's rules as plain functions over values. The pages read their widgets and
 * pass in strings, flags and counts, then show the text or SQL that comes back. Campaign kinds
 * give each type button its document condition and preference key, and the SQL builders use that
 * key to count or list recipients. Only the preference key goes through sqlLiteral; run ids and
 * method lists are inserted as given.
 */
#include "campaigns/wizard/wizardrules.h"

#include "campaigns/main/dashboard.h"
#include "platform/sqlliteral.h"

namespace campaigns {

namespace {

// The left join keeps patients that have no row for the key, so they count under an empty
// preference value. Grouping gives one row per value.
const QString kCountForList = QStringLiteral(
    "select c.pref_value, count(*) from (select a.*, b.pref_value from patient a left join "
    "patient_preferences b "
    "on b.patient_id = a.patient_id and b.pref_key = %1 where a.patient_id in (select "
    "unnest(string_to_array(mailing_list_data, ',')) from report_run where run_id = %2)) c group by "
    "c.pref_value");
const QString kCountForAllActive = QStringLiteral(
    "select c.pref_value, count(*) from (select a.*, b.pref_value from patient a left join "
    "patient_preferences b "
    "on b.patient_id = a.patient_id and b.pref_key = %1 where a.status = 'A') c group by c.pref_value");
// The recipient list keeps only patients whose preference is one of the listed methods. Patients
// with no preference are left out.
const QString kRecipientsForList = QStringLiteral(
    "select a.patient_id, a.title, a.forenames, a.surname, b.pref_value from patient a left join "
    "patient_preferences b on b.patient_id = a.patient_id and b.pref_key = %1 where a.patient_id in (select "
    "unnest(string_to_array(mailing_list_data, ',')) from report_run where run_id = %2) and pref_value in "
    "(%3) "
    "order by surname, forenames");
const QString kRecipientsForAllActive = QStringLiteral(
    "select a.patient_id, a.title, a.forenames, a.surname, b.pref_value from patient a left join "
    "patient_preferences b on b.patient_id = a.patient_id and b.pref_key = %1 where a.status = 'A' and "
    "pref_value in (%2) order by surname, forenames");

const QString kPreviewPath = QStringLiteral(
    "/orivex_air/php/communications/form_data.php?action=getmerged&doc_id=%1&patient_id=%2&source=%3&raw=y");

} // namespace

// Each entry's index is the id of its radio button in the settings page. The entries hold the
// button name, the campaign type, the document condition and the preference key.
const std::array<CampaignKind, 4>& campaignKinds() {
    static const std::array<CampaignKind, 4> kinds = {{
        {"RadioButtonReminder", QStringLiteral("Reminders"), QStringLiteral("doc_category = 'remind'"),
         QStringLiteral("mailReminders")},
        {"RadioButtonRecall", QStringLiteral("Recalls"), QStringLiteral("doc_category = 'recall'"),
         QStringLiteral("mailRecalls")},
        {"RadioButtonNews", kNewsType, QStringLiteral("doc_category = 'marketing'"),
         QStringLiteral("mailNews")},
        {"RadioButtonOther", QStringLiteral("Other"), QStringLiteral("doc_category = 'other'"),
         QStringLiteral("mailOther")},
    }};
    return kinds;
}

const QStringList& helpTexts() {
    static const QStringList texts = {
        QStringLiteral(
            "<b>First, choose the type of campaign this will be in the yellow box</b><br>Next, enter a "
            "campaign name."),
        QStringLiteral(
            "<b>Enter a name for your campaign. Try to make it unique e.g. \"Nov18 Newsletter\"</b><br>"
            "Next, choose a communication method"),
        QStringLiteral("<b>Choose the communications method used for this campaign.</b><br>Next, choose the "
                       "document to send."),
        QStringLiteral("<b>Choose the document to send.</b><br>Next, choose the mailing list to use."),
        QStringLiteral("<b>Choose the mailing list recipients for this campaign.</b><br>Next enter a revenue "
                       "figure if there is one."),
        QStringLiteral(
            "<b>Enter the amount of income you should get from each patient should they respond to this "
            "campaign.</b>"),
    };
    return texts;
}

DocumentLists documentListsFor(int docMedia, int docType) {
    // Media 3 sets the first flag, media 2 or type 5 the second, and media 1 the third. Other
    // values set none, so such a document joins no list.
    return {docMedia == 3, docMedia == 2 || docType == 5, docMedia == 1};
}

QString documentEntryText(const QString& docName, const QString& docLang) {
    return docName + QStringLiteral(" (") + docLang + u')';
}

// Each method is already a quoted SQL string, ready to place inside "in (...)". SMS and email
// together give 'sms','email'.
QString methodList(bool sms, bool email, bool letter) {
    QStringList methods;
    if (sms)
        methods << QStringLiteral("'sms'");
    if (email)
        methods << QStringLiteral("'email'");
    if (letter)
        methods << QStringLiteral("'post'");
    return methods.join(u',');
}

QString countStatementForList(const QString& preferenceKey, const QString& runId) {
    // The multi-argument arg fills all markers in one pass. A percent sign inside the quoted key
    // is therefore not taken as another marker.
    return kCountForList.arg(platform::sqlLiteral(preferenceKey), runId);
}

QString countStatementForAllActive(const QString& preferenceKey) {
    return kCountForAllActive.arg(platform::sqlLiteral(preferenceKey));
}

QString recipientsStatementForList(const QString& preferenceKey, const QString& runId,
                                   const QString& methods) {
    return kRecipientsForList.arg(platform::sqlLiteral(preferenceKey), runId, methods);
}

QString recipientsStatementForAllActive(const QString& preferenceKey, const QString& methods) {
    return kRecipientsForAllActive.arg(platform::sqlLiteral(preferenceKey), methods);
}

// A value adds to the total only when its method is ticked, and it then sets that method's text.
// An empty value sets the no-preference text without adding to the total. Any other value, such as
// an unticked method, is ignored.
void RecipientCounts::add(const QString& prefValue, int count) {
    QString* label = nullptr;
    if (prefValue == u"sms" && sms_)
        label = &smsText_;
    else if (prefValue == u"email" && email_)
        label = &emailText_;
    else if (prefValue == u"post" && letter_)
        label = &letterText_;
    if (label) {
        *label = QString::number(count);
        total_ += count;
    } else if (prefValue.isEmpty()) {
        noneText_ = QString::number(count);
    }
}

QString smsCostText(const QString& smsCountText) {
    // Tenths are exact in decimal; dividing keeps 3 messages at 0.3 rather than 0.30000000000000004.
    return QLocale::c().toString(smsCountText.toLongLong() / 10.0, 'f', QLocale::FloatingPointShortest);
}

bool pageOneComplete(const QString& campaignName, bool anyMethodTicked, bool anyDocumentChosen,
                     bool recipientsChosen) {
    return !campaignName.isEmpty() && anyMethodTicked && anyDocumentChosen && recipientsChosen;
}

// The text is trimmed and parsed with the given locale. Text that fails to parse counts as 0.
double revenueValue(const QString& revenueBox, const QLocale& locale) {
    bool ok = false;
    const double value = locale.toDouble(revenueBox.trimmed(), &ok);
    return ok ? value : 0;
}

QString revenueText(const QString& revenueBox, int sendTotal, const QLocale& locale) {
    // An empty box shows "0" without parsing.
    if (revenueBox.isEmpty())
        return QStringLiteral("0");
    return potentialRevenueText(sendTotal, revenueValue(revenueBox, locale), locale);
}

QString previewUrl(const QString& webBase, PreviewKind kind, const QString& docId, const QString& patientId) {
    // Any kind other than Email is sent as the sms source.
    const QString source = kind == PreviewKind::Email ? QStringLiteral("email") : QStringLiteral("sms");
    return webBase + kPreviewPath.arg(docId, patientId, source);
}

} // namespace campaigns
