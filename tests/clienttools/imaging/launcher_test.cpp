/*
 * Builds the main window the way a started run does, with the program path, "-x" and an action
 * file for the images action, and checks which imaging systems it loads. SetUp swaps each platform
 * service for a fake: no printers, an end that only records, scripted dialogs that write to
 * dialogs.log, a shell open that records calls, and a memory clipboard. Each test then writes the
 * settings key, builds the form, and compares the recorded program starts, dialog lines, log
 * messages and the buttons in FlowPanel1. The last two tests check the column layout of the flow
 * panel on its own and carryOutHandover's steps, outside the fixture.
 */
#include "ui/mainform.h"

#include "imaging/flowpanel.h"
#include "imaging/launcher.h"
#include "settings/settings.h"

#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/printers.h"
#include "platform/processend.h"
#include "platform/shellopen.h"
#include "platform/userstore.h"
#include "platform/windowtext.h"

#include "testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;
using testenv::fileLines;
using testenv::LineEnd;

// Gives an empty printer list, so that no test depends on the print system of the machine.
class NoPrinters final : public platform::Printers {
public:
    QStringList names() override { return {}; }
    QString defaultPrinter() override { return {}; }
};

// Counts the requests for the printer list.
class CountingPrinters final : public platform::Printers {
public:
    QStringList names() override {
        ++asked;
        return {u"Front Desk"_s};
    }
    QString defaultPrinter() override { return {}; }
    int asked = 0;
};

// Records the end like the test one and runs a look at the process at that moment.
class WatchedProcessEnd final : public platform::ProcessEnd {
public:
    explicit WatchedProcessEnd(std::function<void()> atEnd) : atEnd_(std::move(atEnd)) {}
    // Only the first exit runs the look, so a second end cannot overwrite what was seen when the
    // run first ended. The code kept is always the last one passed.
    void exit(int code) override {
        if (!ended_)
            atEnd_();
        ended_ = true;
        code_ = code;
    }
    bool ended() const override { return ended_; }
    int exitCode() const override { return code_; }

private:
    std::function<void()> atEnd_;
    bool ended_ = false;
    int code_ = 0;
};

class FakeWindowText final : public platform::WindowText {
public:
    explicit FakeWindowText(bool found) : found_(found) {}
    // Records each class and text pair as "class=text". It answers Named or NoWindow by the flag,
    // which lets a test drive the window-not-found branch.
    platform::WindowTextResult setWindowTextByClass(const QString& windowClass,
                                                    const QString& text) override {
        named << windowClass + u'=' + text;
        return found_ ? platform::WindowTextResult::Named : platform::WindowTextResult::NoWindow;
    }
    QStringList named;

private:
    bool found_;
};

// A store that can neither open nor create the settings key.
class KeylessStore final : public platform::UserStore {
public:
    // A missing key gives no settings at all, and any attempt to write throws a StoreError naming
    // the value.
    std::optional<platform::StoreKey> openKey(const QString&, bool) override { return std::nullopt; }
    void writeString(const QString&, const QString& name, const QString&) override {
        throw platform::StoreError(u"Cannot write "_s + name);
    }
};

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log lives in the process's common documents folder; each test reads only its own.
        QFile::remove(logPath());
        platform::setPrinters(std::make_unique<NoPrinters>());
        platform::setProcessEnd(platform::makeRecordingProcessEnd());
        // The script is empty, so every dialog only writes its message to dialogs.log, one line
        // each.
        platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
        auto shell = std::make_unique<platform::RecordingShellOpen>();
        // The pointer is taken before ownership moves, because shell is empty after the move.
        calls = &shell->calls;
        platform::setShellOpen(std::move(shell));
        platform::setClipboard(std::make_unique<platform::MemoryClipboard>());
    }
    // Clearing the services here keeps the fakes of one test from reaching the next test's set-up.
    void TearDown() override {
        platform::setPrinters(nullptr);
        platform::setDialogs(nullptr);
        platform::setShellOpen(nullptr);
        platform::setClipboard(nullptr);
        platform::setUserStore(nullptr);
    }
    // The settings key with these values, logging on.
    void settings(QJsonObject values) {
        // Logging is forced on so that logMessages has lines to compare. Any loggingEnabled value
        // that a test passes is overwritten.
        values.insert(setting::loggingEnabled, u"True"_s);
        platform::setUserStore(platform::makeMemoryStore({{kSettingsKey, values}}));
    }
    // Each call truncates the same action.ini. The extra bytes follow the settings section, so a
    // caller can add a section such as "[imaging]\r\nvixwin=V-77\r\n".
    QString actionFile(const QByteArray& extra = {}) {
        const QString path = dir.filePath(u"action.ini"_s);
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write("[settings]\r\naction=images\r\npatient_id=77\r\nforenames=John\r\nsurname=Smith\r\n"
                   "dob=19800617\r\ngender=M\r\ntitle=Mr\r\n" +
                   extra);
        return path;
    }
    // The arguments mirror a launch: the program path, "-x", then the action file. The tests take
    // everything checked afterwards as done by the construction alone.
    std::unique_ptr<TForm1> start(const QByteArray& extra = {}) {
        return std::make_unique<TForm1>(QStringList{u"/opt/OVClientTools"_s, u"-x"_s, actionFile(extra)});
    }
    // Joins each call as "file parameters" with one space, so a call with empty parameters keeps a
    // trailing space.
    QStringList started() const {
        QStringList files;
        for (const platform::ShellOpenCall& call : *calls)
            files << call.file + u' ' + call.parameters;
        return files;
    }
    QStringList dialogLines() const { return fileLines(dir.filePath(u"dialogs.log"_s), LineEnd::Any); }
    static QString logPath() {
        return qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s;
    }
    // Drops everything up to the first ": " of each line. For example, "x: Start loading imaging
    // acteon" gives "Start loading imaging acteon". A line without ": " loses only its first
    // character, because -1 plus 2 is 1.
    QStringList logMessages() const {
        QStringList messages;
        for (const QString& line : fileLines(logPath(), LineEnd::Any))
            messages << line.mid(line.indexOf(u": "_s) + 2);
        return messages;
    }
    // Only direct children are counted, in child order, which is the order the buttons were added
    // to the panel.
    static QStringList buttons(const TForm1& form) {
        QStringList captions;
        for (const QPushButton* button :
             form.FlowPanel1->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
            captions << button->text();
        return captions;
    }

    QTemporaryDir dir;
    std::vector<platform::ShellOpenCall>* calls = nullptr;
};

TEST_F(LauncherTest, OneEnabledSystemIsLoadedAndTheProgramEnds) {
    // Only dentaleye's value is exactly "True". The "true" and "1" values leave dexis and trophy
    // off, so exactly one system loads.
    settings({{u"dentaleye_enabled"_s, u"True"_s},
              {u"dentaleye_program"_s, u"/opt/de/"_s},
              {u"dexis_enabled"_s, u"true"_s},
              {u"trophy_enabled"_s, u"1"_s}});
    const auto form = start();
    EXPECT_EQ(started(), QStringList{u"/opt/de/cmdlink.exe /ID=77 /FN=John /LN=Smith /BD=19800617 /Sex=M"_s});
    EXPECT_TRUE(platform::processEnd().ended());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->Label4->text(), u"dentaleye:77"_s);
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
    EXPECT_TRUE(buttons(*form).isEmpty());
    // The first two log messages are skipped. The rest show the images action, the one load and a
    // single end.
    EXPECT_EQ(logMessages().mid(2), (QStringList{u"images"_s, u"Start loading imaging dentaleye"_s,
                                                 u"resetProgram"_s, u"*** Done resetProgram + close ***"_s}));
    EXPECT_TRUE(dialogLines().isEmpty());
}

// A run that ends during start-up (the real end never returns) has constructed no widget and no
// native window and has not asked the print system; what it showed is there once the window
// is built.
TEST_F(LauncherTest, ARunThatEndsDuringStartUpBuildsNoWindow) {
    // The first case ends by loading its only system. The second has two systems under autoload
    // and ends too, yet the window built afterwards shows both buttons on page 3.
    const struct {
        QJsonObject values;
        QString label4;
        QStringList buttons;
    } cases[] = {
        {{{u"acteon_enabled"_s, u"True"_s}}, u"acteon:77"_s, {}},
        {{{u"imaging_autoload"_s, u"True"_s},
          {u"acteon_enabled"_s, u"True"_s},
          {u"suni_enabled"_s, u"True"_s}},
         u"acteon:77"_s,
         {u"Dr Suni"_s, u"Acteon"_s}},
    };
    for (const auto& c : cases) {
        settings(c.values);
        // The count is read through a pointer that is taken before the printers object is handed
        // over.
        auto counting = std::make_unique<CountingPrinters>();
        const int* asked = &counting->asked;
        platform::setPrinters(std::move(counting));
        QStringList widgetsAtEnd;
        // A value of -1 remains only if the end's look never ran.
        qsizetype windowsAtEnd = -1;
        int printersAskedAtEnd = -1;
        // Snapshots every widget name, the window count and the printer requests at the moment of
        // the first exit.
        platform::setProcessEnd(std::make_unique<WatchedProcessEnd>([&] {
            for (const QWidget* widget : QApplication::allWidgets())
                widgetsAtEnd << widget->objectName();
            windowsAtEnd = QGuiApplication::allWindows().size();
            printersAskedAtEnd = *asked;
        }));
        const auto form = start();
        ASSERT_TRUE(platform::processEnd().ended());
        EXPECT_EQ(widgetsAtEnd, QStringList());
        EXPECT_EQ(windowsAtEnd, 0);
        EXPECT_EQ(printersAskedAtEnd, 0);
        // The test's end returns, so the window is built after it, with what start-up showed.
        EXPECT_EQ(form->Label3->text(), u"images"_s);
        EXPECT_EQ(form->Label4->text(), c.label4);
        EXPECT_EQ(buttons(*form), c.buttons);
        EXPECT_EQ(form->PageControl1->currentIndex(), c.buttons.isEmpty() ? 0 : 3);
        EXPECT_TRUE(form->Memo1->toPlainText().startsWith(u"/opt/OVClientTools\n-x\n"_s));
        // The printer list fills later than construction, so the test waits up to five seconds for
        // the one printer that CountingPrinters gives.
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->ListBoxPrinters->count() == 1; }, 5000));
        EXPECT_FALSE(form->isVisible());
    }
}

TEST_F(LauncherTest, NoEnabledSystemIsToldAndTheWindowStays) {
    // Only exactly "True" enables.
    settings(
        {{u"dexis_enabled"_s, u"true"_s}, {u"sirona_enabled"_s, u"1"_s}, {u"acteon_enabled"_s, u"False"_s}});
    // "true", "1" and "False" all leave their systems off. The user is told, nothing starts, and
    // the run does not end.
    const auto form = start();
    EXPECT_EQ(dialogLines(), QStringList{u"No imaging system set"_s});
    EXPECT_TRUE(calls->empty());
    EXPECT_FALSE(platform::processEnd().ended());
    EXPECT_EQ(form->PageControl1->currentIndex(), 0);
}

TEST_F(LauncherTest, WithoutTheSettingsKeyNothingHappensAtAll) {
    // The store cannot open the key, so the run never reaches the imaging choice. Label4 keeps its
    // "---" text and no dialog appears.
    platform::setUserStore(std::make_unique<KeylessStore>());
    const auto form = start();
    EXPECT_TRUE(dialogLines().isEmpty());
    EXPECT_TRUE(calls->empty());
    EXPECT_FALSE(platform::processEnd().ended());
    EXPECT_EQ(form->Label4->text(), u"---"_s);
}

TEST_F(LauncherTest, AutoloadLoadsEverySystemInTheLaunchersOrderThenEnds) {
    // myRay comes before VixWin here, after it in the start-up table.
    settings({{u"imaging_autoload"_s, u"True"_s},
              {u"vixwin_enabled"_s, u"True"_s},
              {u"myray_enabled"_s, u"True"_s},
              {u"apexnrg_enabled"_s, u"True"_s},
              {u"romexis_enabled"_s, u"True"_s},
              {u"romexis_program"_s, u"/opt/rx/romexis"_s},
              {u"digora_enabled"_s, u"True"_s},
              {u"digora_nameformat"_s, u"2"_s}});
    // The empty myray value in the [imaging] section does not keep myRay from starting.
    const auto form = start("[imaging]\r\nvixwin=V-77\r\nmyray=\r\n");
    // Five systems are logged as loading, but only three shell-open calls are recorded, and they
    // appear in launcher order.
    EXPECT_EQ(started(),
              (QStringList{u"vixwin.exe -I V-77 -N John^Smith -P "_s,
                           u"NNTBridge.exe /PATID 77 /name John /surname Smith /dateb 06,17,1980 /sex M"_s,
                           u"/opt/rx/romexis \"77\" \"Smith\" \"John\" \"19800617\""_s}));
    EXPECT_EQ(platform::clipboard().text(), u"$$DFWIN$$ OPEN -n\"Smith, John\" -c\"77\" -r -a"_s);
    EXPECT_TRUE(
        form->Memo1->toPlainText().endsWith(u"\n/opt/rx/romexis \"77\" \"Smith\" \"John\" \"19800617\""_s));
    EXPECT_TRUE(platform::processEnd().ended());
    EXPECT_EQ(form->Label4->text(), u"romexis:77"_s);
    EXPECT_EQ(buttons(*form),
              (QStringList{u"Digora"_s, u"VixWin"_s, u"ApexNRG"_s, u"myRay"_s, u"Romexis"_s}));
    const QStringList log = logMessages();
    EXPECT_TRUE(log.contains(u"More than one imaging system, load them all"_s));
    EXPECT_EQ(log.filter(u"Start loading imaging "_s),
              (QStringList{u"Start loading imaging digora"_s, u"Start loading imaging vixwin"_s,
                           u"Start loading imaging apexnrg"_s, u"Start loading imaging myray"_s,
                           u"Start loading imaging romexis"_s}));
    // The end comes once, after the last system.
    EXPECT_EQ(log.filter(u"resetProgram"_s).size(), 2);
    // The filter matches substrings, so the count of two is the "resetProgram" line and the "Done"
    // line of one single end.
    EXPECT_EQ(log.last(), u"*** Done resetProgram + close ***"_s);
}

TEST_F(LauncherTest, SelectionOffersOneButtonPerSystemAndAClickLoadsIt) {
    // Autoload is "true" in lower case, which does not count as on, so four enabled systems give a
    // choice instead of loading them all.
    settings({{u"sopro_enabled"_s, u"True"_s},
              {u"icat_enabled"_s, u"True"_s},
              {u"icatview_enabled"_s, u"True"_s},
              {u"dicom_enabled"_s, u"True"_s},
              {u"imaging_autoload"_s, u"true"_s}});
    const auto form = start("[imaging]\r\nsopro=S-1\r\n");
    EXPECT_TRUE(calls->empty());
    EXPECT_FALSE(platform::processEnd().ended());
    EXPECT_EQ(form->PageControl1->currentIndex(), 3);
    EXPECT_EQ(buttons(*form),
              (QStringList{u"Schick"_s, u"iCat Registration"_s, u"iCatViewer"_s, u"SOPRO"_s}));
    EXPECT_TRUE(logMessages().contains(u"More than one imaging system, show the selection"_s));

    // The geometry below is only final once the window is shown and exposed.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const auto list = form->FlowPanel1->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < list.size(); ++i) {
        // Each button is 60 high and 5 narrower than the panel, with a 30-point bold font.
        EXPECT_EQ(list[i]->height(), 60);
        EXPECT_EQ(list[i]->width(), form->FlowPanel1->width() - 5);
        EXPECT_EQ(list[i]->font().pointSize(), 30);
        EXPECT_TRUE(list[i]->font().bold());
    }
    // Top to bottom while they fit, then a new column to the right.
    EXPECT_EQ(list[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(list[1]->pos(), QPoint(0, 60));
    // A fourth button at 180 reaches past a panel shorter than 240, so it must sit in a later
    // column.
    if (form->FlowPanel1->height() < 4 * 60) {
        EXPECT_GT(list[3]->x(), 0);
    }

    // The fourth button is SOPRO. Its id, S-1, comes from the [imaging] section, and the birth
    // date is passed as day/month/year.
    QTest::mouseClick(list[3], Qt::LeftButton);
    EXPECT_EQ(started(), QStringList{u"SOPRO Imaging.exe S-1 \"Smith\" \"John\" \"17/06/1980\""_s});
    EXPECT_EQ(form->Label4->text(), u"sopro:S-1"_s);
    EXPECT_TRUE(platform::processEnd().ended());
}

TEST_F(LauncherTest, AFailingSystemStopsLoadAllAndLeavesTheChoiceOpen) {
    // The "abc" padding makes the Schick load fail its integer conversion. DentalEye has already
    // started by then, and acteon never starts.
    settings({{u"imaging_autoload"_s, u"True"_s},
              {u"dentaleye_enabled"_s, u"True"_s},
              {u"dicom_enabled"_s, u"True"_s},
              {u"dicom_idpad"_s, u"abc"_s},
              {u"acteon_enabled"_s, u"True"_s}});
    const auto form = start();
    EXPECT_EQ(started(), QStringList{u"cmdlink.exe /ID=77 /FN=John /LN=Smith /BD=19800617 /Sex=M"_s});
    EXPECT_EQ(dialogLines(), QStringList{u"'abc' is not a valid integer value"_s});
    EXPECT_FALSE(platform::processEnd().ended());
    EXPECT_EQ(form->PageControl1->currentIndex(), 3);
    EXPECT_EQ(buttons(*form), (QStringList{u"DentalEye"_s, u"Schick"_s}));

    // A retry from the window that fails again keeps it open; another system ends the run.
    form->FlowPanel1->findChild<QPushButton*>(u"ImagingButton_dicom"_s)->click();
    EXPECT_EQ(dialogLines().size(), 2);
    EXPECT_FALSE(platform::processEnd().ended());
    form->FlowPanel1->findChild<QPushButton*>(u"ImagingButton_dentaleye"_s)->click();
    EXPECT_EQ(calls->size(), 2u);
    EXPECT_TRUE(platform::processEnd().ended());
}

TEST(FlowPanelTest, StacksTopToBottomThenStartsANewColumn) {
    FlowPanel panel;
    // The panel is 130 high, so two 60-high buttons fit (120) and the third, which would reach
    // 180, starts a new column.
    panel.resize(300, 130);
    QList<QPushButton*> buttons;
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(QString::number(i), &panel);
        button->setFixedSize(i == 0 ? 80 : 50, 60);
        panel.layout()->addWidget(button);
        buttons << button;
    }
    auto* wide = new QPushButton(u"follows"_s, &panel);
    wide->setFixedHeight(60);
    // The wide button follows the panel's width less 5 (300 gives 295), whatever its column's x.
    ColumnFlowLayout::followWidth(wide);
    panel.layout()->addWidget(wide);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(buttons[0]->geometry(), QRect(0, 0, 80, 60));
    EXPECT_EQ(buttons[1]->geometry(), QRect(0, 60, 50, 60));
    // The third would pass the bottom: a new column beside the widest of the first.
    EXPECT_EQ(buttons[2]->geometry(), QRect(80, 0, 50, 60));
    EXPECT_EQ(wide->geometry(), QRect(80, 60, 295, 60));
    panel.resize(400, 130);
    // After the resize to 400 the following width becomes 395, which arrives through a relayout,
    // so it is waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wide->width() == 395; }, 5000));
}

TEST(HandoverExecutorTest, CarriesOutTheStepsInOrderAndStopsAtAFailure) {
    QTemporaryDir dir;
    platform::setDialogs(platform::makeScriptedDialogs(dir.filePath(u"dialogs.log"_s), {}));
    auto shell = std::make_unique<platform::RecordingShellOpen>();
    auto* shellCalls = &shell->calls;
    platform::setShellOpen(std::move(shell));
    // With the window reported as not found, the window-text step shows "No Window Found" instead
    // of failing.
    auto window = std::make_unique<FakeWindowText>(false);
    auto* named = &window->named;
    platform::setWindowText(std::move(window));
    platform::setClipboard(std::make_unique<platform::MemoryClipboard>());
    QStringList memo;
    const QString file = dir.filePath(u"InfoFile.txt"_s);
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and much longer hand-over that must not survive");
    }

    carryOutHandover({step::WriteFile{file, "PN=77\r\n"}, step::ShowMessage{u"first"_s},
                      step::StartProgram{u"/opt/x/prog"_s, u"a \"b c\""_s, false},
                      step::SetClipboard{u"clip"_s}, step::AddMemoLine{u"memo line"_s},
                      step::SetWindowText{u"OwandyLink"_s, u"text"_s}},
                     [&](const QString& line) { memo << line; });
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "PN=77\r\n");
    EXPECT_EQ(fileLines(dir.filePath(u"dialogs.log"_s), LineEnd::Any),
              (QStringList{u"first"_s, u"No Window Found"_s}));
    ASSERT_EQ(shellCalls->size(), 1u);
    EXPECT_EQ(shellCalls->front(), (platform::ShellOpenCall{u"/opt/x/prog"_s, u"a \"b c\""_s, false}));
    EXPECT_EQ(platform::clipboard().text(), u"clip"_s);
    EXPECT_EQ(memo, QStringList{u"memo line"_s});
    EXPECT_EQ(*named, QStringList{u"OwandyLink=text"_s});

    // The folder does not exist, so the first step throws an IoError naming the path. The
    // StartProgram after it never runs, so the shell calls stay at one.
    const QString missing = dir.filePath(u"missing/SCANORA.ini"_s);
    try {
        carryOutHandover({step::WriteFile{missing, "x"}, step::StartProgram{u"never"_s, {}}}, {});
        FAIL() << "no error";
    } catch (const platform::IoError& e) {
        EXPECT_TRUE(e.message().contains(missing)) << e.what();
    }
    EXPECT_EQ(shellCalls->size(), 1u);

    // These services are global, so the test clears them itself, because it has no fixture
    // tear-down.
    platform::setDialogs(nullptr);
    platform::setShellOpen(nullptr);
    platform::setClipboard(nullptr);
}

} // namespace
} // namespace clienttools
