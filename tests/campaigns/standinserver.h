#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

class ScratchDatabase;

// A stand-in practice web server of the test's own, on the test's scratch database, so that
// what it does touches only this test's rows; stopped when the object goes.
class StandInServer {
public:
    ~StandInServer() { stop(); }
    bool start(const ScratchDatabase& db);
    void stop();
    // host:port, as the settings file's "webserver" key holds it.
    const QString& address() const { return address_; }
    // Where the server stores what it receives, below its web root.
    QString webRoot() const;
    // Every request so far, one JSON object per line.
    QByteArray requests() const;
    // Makes the next request to the path answer with the status.
    void failNext(const QString& path, int status);

private:
    QProcess process_;
    QString data_;
    QString address_;
};
