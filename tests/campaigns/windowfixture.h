#pragma once

#include "scratchdb.h"

#include "campaigns/main/mainform.h"
#include "campaigns/main/startup.h"
#include "platform/http.h"
#include "platform/urlopener.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QWidget>

#include <memory>

// The Campaign Manager started in this process against a scratch database, with dialogs,
// process end, HTTP and the URL opener replaced so that nothing waits or leaves the machine.
class CampaignWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Seeds the database with that many practices and starts the program; false if it ended.
    // Further settings lines may follow the usual ones.
    bool start(int practices, const QString& moreSettings = {});
    // Lines the message and error boxes showed so far.
    QStringList dialogLines() const;
    bool ended() const;

    template <class T> T* find(const char* name) const {
        T* widget = program->form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_TRUE(widget) << "no control " << name;
        return widget;
    }
    // Clicks a cell of a grid as a user would (release on the cell: the click handler).
    void clickCell(const char* grid, int row, int column = 0, bool twice = false);
    void click(const char* button);
    int gridRows(const char* grid) const;
    QString gridText(const char* grid, int row, int column) const;
    int rowOfCampaign(const QString& name) const;
    // The name in the highlighted row of the campaign list; empty when none is highlighted.
    QString highlightedCampaign() const;
    // The control that has the main window's focus, and a key pressed there as a person would.
    QWidget* focused() const;
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

    std::unique_ptr<ScratchDatabase> db;
    std::unique_ptr<campaigns::CampaignManager> program;
    platform::FakeHttp* http = nullptr;
    platform::RecordingUrlOpener* urls = nullptr;
    QString dialogLog;
};
