#pragma once

#include "udatracker/app/settings.h"
#include "udatracker/report/forecast.h"
#include "udatracker/report/targets.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace udatracker {

// One line of the practice view: a contract, or one of its performers under it.
struct PracticeLine {
    QString contract;
    QString staffId;   // empty on a contract's line
    QStringList cells; // as shown, in the order of practiceHeader()
    int risk = 0;      // lower is more at risk; performers follow their contract
};

// The columns of the practice view.
QStringList practiceHeader();

// Every contract of the practice in the running year, most at risk first, each followed by its
// performers (lowest share of their allocation first). A contract's line is its forecast as the
// panel gives it; a performer's line shows their claims on that contract and, against their
// allocation, their position on all contracts. Risk, from the top: the shortfall recovered
// (lowest share first), no target known, the shortfall carried, the excess unpaid, the excess
// carried, on target, no projection yet.
QList<PracticeLine> practiceLines(const QStringList& contracts, const QString& yearItem, const QDate& today,
                                  const QList<StaffMember>& staff, const QList<ClaimTotals>& year,
                                  const TrackerSettings& settings);

} // namespace udatracker
