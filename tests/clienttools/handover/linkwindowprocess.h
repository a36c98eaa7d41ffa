#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The link-window fixture program running on the test X server (ORIVEX_TEST_DISPLAY).
class LinkWindowProcess {
public:
    // Starts the fixture with the given extra arguments and waits (bounded) until its windows
    // exist; started() tells whether that worked.
    explicit LinkWindowProcess(const QString& display, const QStringList& arguments = {});
    ~LinkWindowProcess();

    bool started() const { return started_; }
    // The X ids of its windows, in the order of their numbers.
    const QList<unsigned long>& windows() const { return windows_; }
    // The names recorded so far, one "I PROPERTY TYPE TEXT" line each.
    QStringList records() const;
    // Waits (bounded) until at least count names are recorded.
    QStringList waitForRecords(int count) const;

private:
    QTemporaryDir dir_;
    QProcess process_;
    QList<unsigned long> windows_;
    bool started_ = false;
};
