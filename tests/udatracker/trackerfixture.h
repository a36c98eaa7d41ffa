#pragma once

#include "scratchdatabase.h"

#include "udatracker/app/mainform.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QStringList>

#include <memory>

// A small practice whose claims show each case of the report (in practice 1):
//   contracts: staff 101 "A1234" (allocation 3000), 102 "A1234,B5678" (1800), 104 "A123",
//   105 "A1234" without a staff row (600), 106 an empty value, 107 "C9012 D3456", 108 "Q'1";
//   so the list reads A123, A1234, B5678, C9012, D3456, Q'1 and the target of all staff is 5400.
//   claims of A1234 in 2024-2025: April (01: 1 UDA, 05: 3 confirmed, 10: 1 expected), June
//   (12 with no answer), January (07: 12.5 last answered DAILYS after a schedule and 1 sent
//   twice and expected; 08: 1 unanswered), March (3 confirmed); one of B5678 by staff 102 on
//   7 January 2025; one of A1234 on 29 February 2024; one of Q'1 in August 2024.
//   Practice 2 uses claim ids 1, 2, 4 and 5 too, all for C9012 by staff 107 (no allocation):
//   2024-2025 Apr 1.00 confirmed, May 12.00 expected, Jan 3.00 confirmed and 3.00 unanswered,
//   with more batches and higher answer ids than practice 1's claims of the same ids.
void seedClaims(ScratchDatabase& db);

// The UDA Tracker started in this process against a scratch database, with dialogs, process
// end and clock replaced so that nothing waits.
class TrackerWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file (plus any extra lines) and starts the program; false if it ended.
    bool start(const QString& extraSettings = {});
    QStringList dialogLines() const;

    template <class T> T* find(const char* name) const {
        T* widget = form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_TRUE(widget) << "no control " << name;
        return widget;
    }
    QComboBox* combo(const char* name) const { return find<QComboBox>(name); }
    QStringList items(const char* name) const;
    // Chooses the item with that text as the user would.
    void choose(const char* name, const QString& text);
    // A column of the figures grid as shown.
    QStringList figures(const char* field) const;
    QString memo() const;

    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<udatracker::TForm1> form;
    QString dialogLog;
    QDateTime now = QDateTime(QDate(2025, 3, 15), QTime(10, 0));
};
