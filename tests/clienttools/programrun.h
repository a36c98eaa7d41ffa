#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// The built OVClientTools run for an images action of patient 77, John Smith, as the practice
// system starts it: its settings store, action file, common documents, dialog log and the
// recorder's log all in a folder of the test's own.
class ClientToolsImagesRun : public ::testing::Test {
protected:
    // Starts the program with these members of the settings key besides logging (JSON text).
    void start(const QByteArray& settingsJson, const QProcessEnvironment& extra = {});
    QString recorderLog() const;
    // The recorder under the name the Sidexis setting completes a folder with; the folder.
    QString sidexisFolder();
    // A file of the test's folder; empty when it does not exist.
    QByteArray readFile(const QString& name) const;
    void TearDown() override;

    QTemporaryDir dir;
    QProcess process;
};
