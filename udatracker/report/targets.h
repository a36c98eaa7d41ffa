#pragma once

#include "udatracker/app/filters.h"
#include "udatracker/report/figures.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace udatracker {

// A staff member's NHS settings: the contracts their value names and their yearly allocation.
struct StaffMember {
    QString staffId;
    QString name; // the display name, or "staff member ID" without a staff row
    QStringList contracts;
    std::optional<qint64> allocation;
};
// The staff settings statement's rows, one member per staff id.
template <class Rows> QList<StaffMember> staffMembers(const Rows& rows);

// A performer's claims on one contract within a year.
struct ClaimTotals {
    QString contract;
    QString staffId;
    ExactUdas claimed;
    ExactUdas confirmed;
};
template <class Rows> QList<ClaimTotals> claimTotals(const Rows& rows) {
    QList<ClaimTotals> list;
    for (int r = 0; r < rows.rowCount(); ++r)
        list.append({rows.value(r, QStringLiteral("cno")).text(),
                     rows.value(r, QStringLiteral("staff_id")).text(),
                     parseUdas(rows.value(r, QStringLiteral("claimed")).text()),
                     parseUdas(rows.value(r, QStringLiteral("confirmed")).text())});
    return list;
}

// What a forecast is measured against and where it comes from. An allocation belongs to a
// performer, not to a contract: a contract's target is its setting, or the allocations of its
// performers only when none of them works on another contract; otherwise it is not known.
struct TargetOf {
    enum class Kind {
        Setting,     // target= in the contract's section of the settings file
        Allocations, // the allocations of the contract's performers, none of them shared
        Performer,   // the chosen performer's allocation, against their claims on all contracts
        Shared,      // not known: a performer of the contract also works on another
        None,        // no allocation is set
    };
    Kind kind = Kind::None;
    qint64 udas = 0;
    QString contract;
    QStringList names;          // whose allocations; the shared performers; the performer
    QStringList otherContracts; // the shared performers' (or the performer's) other contracts
    bool known() const {
        return kind == Kind::Setting || kind == Kind::Allocations || kind == Kind::Performer;
    }
    // "the contract's target 8,100 (setting)", "Dr Sarah Patel's allocation 3,200".
    QString phrase() const;
    // The panel's line: what the target is, or why there is none and what to do.
    QString description() const;
};

// The performers of a contract: those whose settings name it, and those who claimed on it in
// the year (a claim by someone whose settings no longer name it still counts).
QStringList contractPerformers(const QString& contract, const QList<StaffMember>& staff,
                               const QList<ClaimTotals>& year);
// The contract's target: the setting when there is one; otherwise the allocations of its
// performers when none of them is named on or claims on another contract in the year; otherwise
// not known. It does not depend on whether anyone has claimed yet.
TargetOf contractTarget(const QString& contract, std::optional<qint64> setting,
                        const QList<StaffMember>& staff, const QList<ClaimTotals>& year);
// A performer's allocation, and the contracts they claim on or are named on besides this one.
TargetOf performerTarget(const QString& contract, const QString& staffId, const QList<StaffMember>& staff,
                         const QList<ClaimTotals>& year);

// The claims of a contract (all performers), or of a performer on every contract.
ClaimTotals contractTotals(const QString& contract, const QList<ClaimTotals>& year);
ClaimTotals performerTotals(const QString& staffId, const QList<ClaimTotals>& year);

template <class Rows> QList<StaffMember> staffMembers(const Rows& rows) {
    QList<StaffMember> list;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString id = rows.value(r, QStringLiteral("staff_id")).text();
        if (list.isEmpty() || list.last().staffId != id) {
            const QString name = rows.value(r, QStringLiteral("displayname")).text();
            list.append({id, name.isEmpty() ? QStringLiteral("staff member ") + id : name, {}, {}});
        }
        StaffMember& m = list.last();
        const QString value = rows.value(r, QStringLiteral("configvalue")).text();
        if (rows.value(r, QStringLiteral("configname")).text() == QStringLiteral("nhsedi_cno"))
            m.contracts << splitContractNumbers(value);
        else if (bool ok = false; !value.trimmed().isEmpty()) {
            const qint64 allocation = qRound64(value.trimmed().toDouble(&ok));
            if (ok)
                m.allocation = m.allocation.value_or(0) + allocation;
        }
    }
    return list;
}

} // namespace udatracker
