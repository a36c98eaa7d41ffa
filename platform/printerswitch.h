#pragma once

#include <QString>

#include <optional>

namespace platform {

// The user's default printer switched by print runs, kept in one small per-user record under
// an exclusive lock: which live runs hold a switch, and the user's own default from before
// the first of them. Overlapping runs therefore never take one another's temporary default
// for the user's own, the last run out puts the user's default back, and a switch left by a
// run that was killed is noticed and undone by the next start. All defaults go through
// printers().
class DefaultPrinterSwitch {
public:
    explicit DefaultPrinterSwitch(QString recordPath);

    // The user's own default while a live run holds a switch; empty when none does. Only
    // reads the record: no lock is taken or made.
    QString ownDefault() const;
    // Makes printer the default for this process, first recording the user's own default
    // when no live run holds a switch (undoing a stale one before).
    void hold(const QString& printer);
    // This process no longer needs its switch. The last live run puts the user's own default
    // back, unless the user chose another default meanwhile; otherwise the default becomes the
    // printer of the latest run still holding one.
    void release();
    // A record left by runs that have all ended is undone; returns the printer made default
    // again (empty when there was nothing to undo). Touches the print system only when a
    // record exists.
    QString undoStale();

    const QString& recordPath() const { return path_; }

private:
    QString path_;
};

// Start time of a live process in clock ticks since boot; nullopt when there is none. With the
// process id it names a run in the record.
std::optional<qint64> processStartTicks(qint64 pid);

// $XDG_STATE_HOME/orivex/default-printer.json, default ~/.local/state/orivex/default-printer.json.
QString defaultSwitchRecordPath();
// The process-wide switch at defaultSwitchRecordPath() (read when first used).
DefaultPrinterSwitch& defaultPrinterSwitch();

} // namespace platform
