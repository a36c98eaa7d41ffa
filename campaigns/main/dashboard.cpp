/*
 * Builds the SQL text the dashboard runs and the list conditions, and turns query rows into
 * counters. Campaign ids go in through QString::arg, and search text goes through
 * platform::sqlLiteral. MailingCounters and DeliveryTotals map method and status codes to array
 * slots through codeIndex, so unknown codes are dropped. ResultsSort keeps its field and order
 * between calls until reset.
 */
#include "campaigns/main/dashboard.h"

#include "platform/sqlliteral.h"

namespace campaigns {

QString campaignSearchCondition(const QString& searchText) {
    // An empty search returns the base condition. Otherwise the name must contain the text
    // anywhere: "spring" is wrapped as %spring% before it is quoted.
    if (searchText.isEmpty())
        return kCampaignsCondition;
    return kCampaignsCondition + QStringLiteral(" and campaign_name like ") +
           platform::sqlLiteral(u'%' + searchText + u'%');
}

QString campaignStatement(int campaignId, const QString& practiceId) {
    return QStringLiteral("select * from marketing_campaigns where campaign_id = %1 and practice_id = %2")
        .arg(campaignId)
        .arg(practiceId);
}

QString mailingsByMethodAndStatusStatement(int campaignId) {
    return QStringLiteral(
               "select mailing_method, mailing_status, count(*) as total from marketing_mailings a "
               "left join document_store b on b.doc_id = a.mailing_document where campaign_id = %1 "
               "group by mailing_method, mailing_status")
        .arg(campaignId);
}

QString mailingsByStatusStatement(int campaignId) {
    return QStringLiteral("select mailing_status, count(*) as total from marketing_mailings a left join "
                          "document_store b on b.doc_id = a.mailing_document where campaign_id = %1 group by "
                          "mailing_status")
        .arg(campaignId);
}

QString actionsPerDayStatement(int campaignId) {
    // Only this campaign's opened emails, one row per calendar day from its first to its last
    // one (0 on the days between without any), ordered by the day itself.
    return QStringLiteral("with opened as (select mailing_adate::date as day from marketing_mailings "
                          "where campaign_id = %1 and mailing_status = 'r' and mailing_method = 'email' "
                          "and mailing_adate is not null) "
                          "select s.day as adate, count(o.day) as acount from (select "
                          "generate_series(min(day), max(day), interval '1 day')::date as day from opened) s "
                          "left join opened o on o.day = s.day group by s.day order by s.day")
        .arg(campaignId);
}

QStringList actionDayLabels(const QList<QDate>& days, const QLocale& locale) {
    // Only the first and last days are compared, so the list is taken to be in order. An empty
    // list gives no labels.
    const bool severalYears = !days.isEmpty() && days.first().year() != days.last().year();
    const QString format = severalYears ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM");
    QStringList labels;
    labels.reserve(days.size());
    for (const QDate& day : days)
        labels.append(locale.toString(day, format));
    return labels;
}

QString deleteCampaignStatement(int campaignId) {
    return QStringLiteral("update marketing_campaigns set campaign_deleted = true where campaign_id = %1")
        .arg(campaignId);
}

QString campaignResultsCondition(const QString& campaignId) {
    return QStringLiteral("a.campaign_id = ") + campaignId;
}

namespace {
// Position of a text in a list of codes; -1 for any other text.
int codeIndex(const QString& text, std::initializer_list<const char16_t*> codes) {
    int i = 0;
    for (const char16_t* code : codes) {
        // The comparison is exact and case-sensitive. The first match wins, so "sms" in {email,
        // sms, postal} gives 1.
        if (text == QStringView(code))
            return i;
        ++i;
    }
    return -1;
}
int statusIndex(const QString& status) {
    // The order matches Status (Sent, Read, Bounced) and DeliveryTotals' slots 0, 1 and 2.
    return codeIndex(status, {u"s", u"r", u"b"});
}
} // namespace

void MailingCounters::store(const QString& method, const QString& status, int total) {
    const int m = codeIndex(method, {u"email", u"sms", u"postal"});
    const int s = statusIndex(status);
    // Unknown codes are skipped, and postal mailings keep only their sent count, so postal with
    // "r" is dropped. This leaves m and s within 0 to 2.
    if (m < 0 || s < 0 || (m == Postal && s != Sent))
        return;
    counts_[m][s] = total;
}

void DeliveryTotals::store(const QString& status, int total) {
    if (const int s = statusIndex(status); s >= 0)
        totals_[s] = total;
}

int MailingCounters::largestMethodTotal() const {
    // Postal counts only Sent because store keeps nothing else for it. For example, email
    // 40+5+3=48, sms 30 and postal 10 give 48.
    const auto sum = [this](Method m) { return at(m, Sent) + at(m, Read) + at(m, Bounced); };
    return std::max({sum(Sms), sum(Email), at(Postal, Sent)});
}

double MailingCounters::barChartMaximum() const {
    const double m = largestMethodTotal();
    // With m = 48 this gives 48 + 4.8 = 52.8, and 0 stays 0.
    return m + m / 100 * 10;
}

QString potentialRevenueText(double messageCount, double revenuePerResponse, const QLocale& locale) {
    return locale.toCurrencyString(messageCount * revenuePerResponse);
}

void ResultsSort::reset() {
    sortorder_ = QStringLiteral("DESC");
    sortfield_.clear();
}

QString ResultsSort::click(const QString& field) {
    // A new field is set to DESC first, so the flip below starts it at ASC. A name click gives
    // name ASC, a second click gives DESC, then a date click gives date ASC.
    if (field != sortfield_)
        sortorder_ = QStringLiteral("DESC");
    sortfield_ = field;
    sortorder_ = sortorder_ == u"DESC" ? QStringLiteral("ASC") : QStringLiteral("DESC");
    return sortfield_ + u' ' + sortorder_ + QStringLiteral(" CIS");
}

} // namespace campaigns
