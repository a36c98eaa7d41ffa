#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>

namespace campaigns {

// The practices to choose from, in the order of their ids.
inline const QString kPracticeStatement = QStringLiteral("select * from practice order by practice_id");

// The campaign list's server-side condition: the base, or the base with the name search.
inline const QString kCampaignsCondition = QStringLiteral("campaign_deleted = false");
QString campaignSearchCondition(const QString& searchText);

// The one-off statements of the dashboard, with their values put in.
QString campaignStatement(int campaignId, const QString& practiceId);
QString mailingsByMethodAndStatusStatement(int campaignId);
QString mailingsByStatusStatement(int campaignId);
// Opened emails of the campaign per day (adate a date, acount), from its first to its last.
QString actionsPerDayStatement(int campaignId);
QString deleteCampaignStatement(int campaignId);

// The actions chart's label of each day, in order: day and short month in the user's
// language, with the year when the days run into a second year.
QStringList actionDayLabels(const QList<QDate>& days, const QLocale& locale = QLocale());

// The results list's condition for one campaign (the id as text, unquoted).
QString campaignResultsCondition(const QString& campaignId);

// Counters of a campaign's mailings by method and status. Statuses other than "s", "r" and
// "b", methods other than "email", "sms" and "postal", and postal mailings not merely sent
// are not counted.
class MailingCounters {
public:
    enum Method { Email, Sms, Postal };
    enum Status { Sent, Read, Bounced };

    // The query groups by method and status, so each counter is set at most once.
    void store(const QString& method, const QString& status, int total);
    int at(Method m, Status s) const { return counts_[m][s]; }
    int deliveredOrRead() const { return at(Email, Read) + at(Sms, Read); }
    int failed() const { return at(Email, Bounced) + at(Sms, Bounced); }
    // The largest number of one method's mailings, the base of the bar chart's range.
    int largestMethodTotal() const;
    // The bar chart's Y maximum: the largest total plus ten per cent.
    double barChartMaximum() const;

private:
    std::array<std::array<int, 3>, 3> counts_{};
};

// Totals of a campaign's mailings by status alone, 0 for a status without mailings.
class DeliveryTotals {
public:
    void store(const QString& status, int total);
    int pending() const { return totals_[0]; }
    int delivered() const { return totals_[1]; }
    int failed() const { return totals_[2]; }

private:
    std::array<int, 3> totals_{};
};

// Potential revenue: message count times revenue per response in the user's money format.
QString potentialRevenueText(double messageCount, double revenuePerResponse,
                             const QLocale& locale = QLocale());

// The sort of the results list by header clicks: the first click on a column sorts it
// ascending, each further click on it reverses, another column starts ascending again.
class ResultsSort {
public:
    // Forgets the sort, as when the results are opened afresh.
    void reset();
    // The click on the column of field f; returns the sort to apply ("f ASC CIS").
    QString click(const QString& field);
    const QString& field() const { return sortfield_; }
    const QString& order() const { return sortorder_; }

private:
    QString sortorder_ = QStringLiteral("DESC");
    QString sortfield_;
};

} // namespace campaigns
