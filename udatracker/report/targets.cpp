/*
 * Decides what a contract's or a performer's UDA forecast is measured against, from an optional
 * contract setting, the staff members' allocations and the year's claim totals. contractTarget and
 * performerTarget gather a contract's performers and their other contracts through the helpers
 * here, and record the outcome as a TargetOf kind. phrase and description turn that outcome into
 * panel text. contractTotals and performerTotals add up the claimed and confirmed units.
 */
#include "udatracker/report/targets.h"

#include "udatracker/report/amounts.h"

namespace udatracker {

namespace {

bool sameContract(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Takes the first member with the id. The pointer is into staff, so it is valid only while that
// list is unchanged.
const StaffMember* memberOf(const QString& staffId, const QList<StaffMember>& staff) {
    for (const StaffMember& m : staff)
        if (m.staffId == staffId)
            return &m;
    return nullptr;
}

QString nameOf(const QString& staffId, const QList<StaffMember>& staff) {
    const StaffMember* m = memberOf(staffId, staff);
    return m ? m->name : QStringLiteral("staff member ") + staffId;
}

// The contracts other than this one a performer is named on or claimed on in the year.
QStringList otherContractsOf(const QString& staffId, const QString& contract, const QList<StaffMember>& staff,
                             const QList<ClaimTotals>& year) {
    QStringList others;
    // Contracts are compared case-insensitively, and the first spelling seen is the one kept.
    const auto add = [&](const QString& c) {
        if (!sameContract(c, contract) && !c.isEmpty() && !others.contains(c, Qt::CaseInsensitive))
            others << c;
    };
    if (const StaffMember* m = memberOf(staffId, staff))
        for (const QString& c : m->contracts)
            add(c);
    for (const ClaimTotals& t : year)
        if (t.staffId == staffId)
            add(t.contract);
    others.sort(Qt::CaseInsensitive);
    return others;
}

// No names gives "", one gives it alone, and A, B, C gives "A, B and C".
QString joinedNames(const QStringList& names) {
    if (names.size() <= 1)
        return names.join(QString());
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace

// Empty for Shared and None, which have no figure to quote.
QString TargetOf::phrase() const {
    const QString udasShown = reportLocale().toString(udas);
    switch (kind) {
    case Kind::Setting:
        return QStringLiteral("the contract's target %1 (setting)").arg(udasShown);
    case Kind::Allocations:
        return QStringLiteral("the contract's target %1 (allocations of %2)")
            .arg(udasShown, names.join(QStringLiteral(", ")));
    case Kind::Performer:
        return QStringLiteral("%1's allocation %2").arg(names.value(0), udasShown);
    case Kind::Shared:
    case Kind::None:
        break;
    }
    return {};
}

QString TargetOf::description() const {
    const QString setIt =
        QStringLiteral("set the contract's UDAs a year as target= in a [Contract %1] section of "
                       "ovAdmin.ini")
            .arg(contract);
    switch (kind) {
    case Kind::Setting:
    case Kind::Allocations:
        // Capitalises the phrase's first letter for a line of its own.
        return phrase().left(1).toUpper() + phrase().mid(1);
    case Kind::Performer:
        return otherContracts.isEmpty()
                   ? QStringLiteral("%1 UDAs, the allocation of %2")
                         .arg(reportLocale().toString(udas), names.value(0))
                   : QStringLiteral(
                         "%1 UDAs, the allocation of %2, against the claims on all contracts (%3 and %4)")
                         .arg(reportLocale().toString(udas), names.value(0), contract,
                              otherContracts.join(QStringLiteral(", ")));
    case Kind::Shared:
        return QStringLiteral(
                   "not known: %1 also %2 on %3, and an allocation belongs to the performer, not to one "
                   "contract. To see the band and the money, %4.")
            .arg(joinedNames(names), names.size() == 1 ? QStringLiteral("works") : QStringLiteral("work"),
                 otherContracts.join(QStringLiteral(", ")), setIt);
    case Kind::None:
        // An empty names list with a contract comes from contractTarget; performerTarget always
        // sets one name, the performer's.
        return names.isEmpty() && !contract.isEmpty()
                   ? QStringLiteral("none: no UDA allocation is set for the performers of %1; %2")
                         .arg(contract, setIt)
                   : QStringLiteral("none: no UDA allocation is set for %1").arg(names.value(0));
    }
    return {};
}

// Settings match the contract case-insensitively, but claim rows must match it exactly.
QStringList contractPerformers(const QString& contract, const QList<StaffMember>& staff,
                               const QList<ClaimTotals>& year) {
    QStringList ids;
    for (const StaffMember& m : staff)
        if (m.contracts.contains(contract, Qt::CaseInsensitive))
            ids << m.staffId;
    for (const ClaimTotals& t : year)
        if (t.contract == contract && !ids.contains(t.staffId))
            ids << t.staffId;
    return ids;
}

// A setting wins even when it is zero. Otherwise a performer who also works elsewhere makes the
// target Shared, even though their allocation is still summed. For example, P with 3000 on A alone
// and Q with 2000 also on B gives Shared, names {Q} and other contracts {B}; without B it gives
// Allocations of 5000.
TargetOf contractTarget(const QString& contract, std::optional<qint64> setting,
                        const QList<StaffMember>& staff, const QList<ClaimTotals>& year) {
    TargetOf t;
    t.contract = contract;
    if (setting) {
        t.kind = TargetOf::Kind::Setting;
        t.udas = *setting;
        return t;
    }
    QStringList allocated;
    qint64 sum = 0;
    QStringList shared, others;
    for (const QString& id : contractPerformers(contract, staff, year)) {
        const StaffMember* m = memberOf(id, staff);
        if (!m || !m->allocation)
            continue; // without an allocation a performer adds nothing, shared or not
        const QStringList elsewhere = otherContractsOf(id, contract, staff, year);
        if (!elsewhere.isEmpty()) {
            shared << m->name;
            for (const QString& c : elsewhere)
                if (!others.contains(c, Qt::CaseInsensitive))
                    others << c;
        }
        allocated << m->name;
        sum += *m->allocation;
    }
    if (!shared.isEmpty()) {
        t.kind = TargetOf::Kind::Shared;
        t.names = shared;
        others.sort(Qt::CaseInsensitive);
        t.otherContracts = others;
    } else if (sum > 0) {
        t.kind = TargetOf::Kind::Allocations;
        t.udas = sum;
        t.names = allocated;
    }
    return t;
}

TargetOf performerTarget(const QString& contract, const QString& staffId, const QList<StaffMember>& staff,
                         const QList<ClaimTotals>& year) {
    TargetOf t;
    t.contract = contract;
    t.names = {nameOf(staffId, staff)};
    t.otherContracts = otherContractsOf(staffId, contract, staff, year);
    const StaffMember* m = memberOf(staffId, staff);
    // A zero allocation counts as none, but the other contracts are still reported.
    if (m && m->allocation && *m->allocation > 0) {
        t.kind = TargetOf::Kind::Performer;
        t.udas = *m->allocation;
    }
    return t;
}

// Only claimed and confirmed units are added up. Contracts must match exactly, and performerTotals
// spans every contract.
ClaimTotals contractTotals(const QString& contract, const QList<ClaimTotals>& year) {
    ClaimTotals sum{contract, {}, {}, {}};
    for (const ClaimTotals& t : year)
        if (t.contract == contract) {
            sum.claimed.units += t.claimed.units;
            sum.confirmed.units += t.confirmed.units;
        }
    return sum;
}

ClaimTotals performerTotals(const QString& staffId, const QList<ClaimTotals>& year) {
    ClaimTotals sum{{}, staffId, {}, {}};
    for (const ClaimTotals& t : year)
        if (t.staffId == staffId) {
            sum.claimed.units += t.claimed.units;
            sum.confirmed.units += t.confirmed.units;
        }
    return sum;
}

} // namespace udatracker
