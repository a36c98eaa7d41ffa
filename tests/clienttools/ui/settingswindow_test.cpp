/*
 * Drives the client tools main window started with only a program path and checks what it shows
 * and what it writes to the settings store. The fixture installs test doubles for printers,
 * process end and dialogs; the scripted dialogs read picker answers from a file that answer
 * rewrites and log every message to a file the tests read back. Tests write values with
 * WriteSetting, show a page or tab so the window loads them, act on controls, and compare the
 * store's JSON before and after to prove that only the intended value changed. open must run
 * before any helper that reaches form.
 */
#include "ui/mainform.h"

#include "settings/settings.h"
#include "ui/pagecontrol.h"
#include "ui/radiogroup.h"

#include "platform/dialogs.h"
#include "platform/printers.h"
#include "platform/processend.h"
#include "platform/userstore.h"

#include "frontdeskprinters.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;
using testenv::fileLines;
using testenv::LineEnd;

// Every value of the settings key, as the store file holds it.
QJsonObject storedValues() {
    // Reads the file at the default store path directly, not through ReadSetting, so comparisons
    // see exactly what was written. A missing file, or text that is not JSON, yields an empty
    // object.
    QFile file(platform::defaultStorePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(kSettingsKey).toObject();
}

// The window in settings mode, shown and active so that focus moves as a user's would.
class SettingsWindowTest : public ::testing::Test {
protected:
    // Printers and process end are installed before open builds the window, because the window
    // lists printers in the background as soon as it exists.
    void SetUp() override {
        platform::setPrinters(std::make_unique<FrontDeskPrinters>());
        platform::setProcessEnd(platform::makeRecordingProcessEnd());
        // An empty answers file, so any picker a test does not script is cancelled.
        answer({});
    }
    void TearDown() override {
        // The form is destroyed first, while the doubles it may still call are installed; only
        // then are printers and dialogs removed.
        form.reset();
        platform::setPrinters(nullptr);
        platform::setDialogs(nullptr);
    }
    // The pickers' answers, one per line; fewer lines than pickers means cancel.
    void answer(const QStringList& answers) {
        QFile file(dir.filePath(u"answers.txt"_s));
        // Truncate, so the answers of an earlier call never carry into this list.
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QString& line : answers)
            file.write(line.toUtf8() + '\n');
        file.close();
        // Replaces the installed dialogs so the answers just written take effect; the log file
        // stays the same across calls.
        platform::setDialogs(platform::makeScriptedDialogs(dialogLog(), file.fileName()));
    }
    QString dialogLog() const { return dir.filePath(u"dialogs.log"_s); }
    QStringList dialogLines() const { return fileLines(dialogLog(), LineEnd::Any); }

    TForm1& open() {
        // No action argument, so the window opens as the settings window rather than handling a
        // patient action.
        form = std::make_unique<TForm1>(QStringList{u"/opt/OVClientTools"_s});
        form->show();
        form->activateWindow();
        // Waiting for activation lets setFocus calls in the tests really move focus, so focus-out
        // handlers run as they would for a user.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        // The printers are listed in the background.
        EXPECT_TRUE(QTest::qWaitFor([this] { return form->ListBoxPrinters->count() > 0; }, 5000));
        return *form;
    }
    template <class W> W* child(const QString& name) {
        W* widget = form->findChild<W*>(name);
        // EXPECT rather than ASSERT: a missing control is reported by name and the test goes on,
        // with null returned to the caller.
        EXPECT_NE(widget, nullptr) << qPrintable(name);
        return widget;
    }
    // Shows page "Imaging" with the system tab whose sheet is named sheet.
    void showSystemTab(const QString& sheet) {
        // The outer page is shown first, so the inner tab changes on a visible page.
        form->PageControl1->setCurrentWidget(form->TabSheetImaging);
        form->PageControl2->setCurrentIndex(form->PageControl2->indexOf(child<QWidget>(sheet)));
    }
    void showOtherPageThen(const QString& sheet) {
        // Switching to the printers page and back shows the tab anew even when it is already
        // current, so its values are loaded again.
        form->PageControl1->setCurrentWidget(form->TabSheetPrinters);
        showSystemTab(sheet);
    }
    // Leaves a field by moving the focus to a control outside the inner page control.
    void leave(QWidget* field) {
        // Focus is put into the field first, so the move to ColorButton1 is a real focus-out from
        // it. ColorButton1 lies outside the inner page control, so this also leaves the imaging
        // tabs.
        field->setFocus();
        form->ColorButton1->setFocus();
    }

    QTemporaryDir dir;
    std::unique_ptr<TForm1> form;
};

TEST_F(SettingsWindowTest, WindowHasItsFixedSizePagesAndSystemTabs) {
    TForm1& w = open();
    EXPECT_EQ(w.windowTitle(), u"Orivex Client Tools"_s);
    // The minimum size equal to the maximum size makes the window fixed: the user cannot resize
    // it.
    EXPECT_EQ(w.size(), QSize(570, 490));
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    // The face really used: an installed Tahoma or Wine's metric-compatible one (fonts-wine).
    EXPECT_EQ(QFontInfo(w.font()).family(), u"Tahoma"_s);
    // Point size 8 is checked on the window font as set, while the family is checked on the face
    // actually resolved.
    EXPECT_EQ(w.font().pointSize(), 8);
    QStringList pages;
    for (int i = 0; i < w.PageControl1->count(); ++i)
        pages.append(w.PageControl1->tabText(i));
    EXPECT_EQ(pages.join(u'|'), u"Printers|Config|Imaging|Choose Imaging System"_s);

    // 25 tabs, checked with ASSERT so the loops below that index by position never run past a
    // shorter list.
    ASSERT_EQ(w.PageControl2->count(), 25);
    QStringList tabs;
    for (int i = 0; i < w.PageControl2->count(); ++i)
        tabs.append(w.PageControl2->tabText(i));
    EXPECT_EQ(tabs.join(u'|'),
              u"DBSWin / VistaSoft|DentalEye|Dexis|Integrator|Schick|Digora|EasyDent|iDixel|"
              u"MyRay|iCat Registration|Trophy|Vixwin|Mediadent|Examine Pro|ApexNRG|SOPRO|"
              u"Romexis|Dr Suni|Scanora|Sidexis|DTX Studio|Acteon|Cliniview|EzDent-i|Owandy"_s);
    EXPECT_EQ(tabs.first(), u"DBSWin / VistaSoft"_s);
    EXPECT_EQ(tabs.last(), u"Owandy"_s);
    EXPECT_FALSE(tabs.contains(u"iCatViewer"_s));
    // The inner control does not open on its first tab.
    EXPECT_EQ(w.PageControl2->tabText(w.PageControl2->currentIndex()), u"iDixel"_s);
    // Every tab is reachable: the rows of tabs fit inside the page.
    w.PageControl1->setCurrentWidget(w.TabSheetImaging);
    for (int i = 0; i < w.PageControl2->count(); ++i)
        EXPECT_TRUE(w.PageControl2->rect().contains(w.PageControl2->tabRect(i))) << qPrintable(tabs.at(i));
    // A click on a tab of a lower row selects that tab.
    const int last = w.PageControl2->count() - 1;
    QTabBar* bar = w.PageControl2->tabBar();
    // The tab's centre is mapped into the tab bar's coordinates, because the click goes to the bar
    // while tabRect is given in the page control's.
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      bar->mapFrom(w.PageControl2, w.PageControl2->tabRect(last).center()));
    EXPECT_EQ(w.PageControl2->currentIndex(), last);
    // The last tab's top below the first tab's bottom proves the tabs wrap onto more than one row.
    EXPECT_GT(w.PageControl2->tabRect(last).top(), w.PageControl2->tabRect(0).bottom());

    EXPECT_EQ(child<QPlainTextEdit>(u"Memo_dbswin_notes"_s)->toPlainText(),
              u"Program Location usually: C:\\Program Files (x86)\\Duerr\\DBSWIN\\bin\\\n"
              u"Config Location usually: C:\\ProgramData\\Duerr\\temp\\"_s);
    // The notes are text to read, not a setting the user edits.
    EXPECT_TRUE(child<QPlainTextEdit>(u"Memo_dbswin_notes"_s)->isReadOnly());
    // Owandy: only "Enabled" is shown; its field, browse button and notes exist hidden.
    showSystemTab(u"TabSheet29"_s);
    EXPECT_TRUE(child<QCheckBox>(u"CheckBox_owandy_enabled"_s)->isVisible());
    for (const QString& name : {u"Edit_owandy_program"_s, u"Button34"_s, u"GroupBox_owandy_notes"_s}) {
        EXPECT_NE(child<QWidget>(name), nullptr);
        EXPECT_FALSE(child<QWidget>(name)->isVisible()) << qPrintable(name);
    }
}

// Dark pixels of a text drawn in a font.
int ink(const QFont& font, const QString& text) {
    // A white 400 by 60 image with the text drawn from x 4 on baseline 44, so the glyphs of these
    // short texts sit inside it.
    QImage image(400, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 44, text);
    // The painter is ended before the pixels are read, so all drawing has finished.
    painter.end();
    int dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

// The bold title, "DONE" and "Print Again" are drawn visibly heavier than the same text in the
// regular face (Wine's metric-compatible Tahoma has a bold face that draws like its regular).
TEST_F(SettingsWindowTest, BoldTextsLookBold) {
    TForm1& w = open();
    const std::pair<QWidget*, QString> texts[] = {
        {child<QLabel>(u"LabelTitle"_s), child<QLabel>(u"LabelTitle"_s)->text()},
        {w.ColorButton1, w.ColorButton1->text()},
        {w.ColorButton2, w.ColorButton2->text()},
    };
    for (const auto& [widget, text] : texts) {
        SCOPED_TRACE(text.toStdString());
        QFont regular = widget->font();
        // The widget's own font must be bold; the copy with bold cleared is the regular face
        // compared against.
        ASSERT_TRUE(regular.bold());
        regular.setBold(false);
        // Bold must draw over a fifth more ink: with 500 dark pixels in the regular face, 500 * 6
        // / 5 is 600, so the bold text needs at least 601.
        EXPECT_GT(ink(widget->font(), text), ink(regular, text) * 6 / 5);
        EXPECT_EQ(QFontInfo(widget->font()).family(), u"Tahoma"_s);
    }
}

// A few tabs of different shapes: what showing them loads and what their controls write.
struct TabCase {
    const char* sheet;
    const char* prefix;
    std::vector<std::pair<const char*, const char*>> fields; // edit, value
};

// Field and setting names differ in some rows (an edit named _config stored under _images), so
// each row lists both. The last row has no fields and tests the enabled box alone.
const TabCase kTabCases[] = {
    {"TabSheet4",
     "dbswin",
     {{"Edit_dbswin_program", "dbswin_program"}, {"Edit_dbswin_images", "dbswin_images"}}},
    {"TabSheet16",
     "mediadent",
     {{"Edit_mediadent_program", "mediadent_program"}, {"Edit_mediadent_images", "mediadent_images"}}},
    {"TabSheet8", "dicom", {{"Edit_dicom_program", "dicom_program"}, {"Edit_dicom_pad", "dicom_idpad"}}},
    {"TabSheet24",
     "sirona",
     {{"Edit_sirona_program", "sirona_program"}, {"Edit_sirona_config", "sirona_images"}}},
    {"TabSheet18", "apexnrg", {}},
};

TEST_F(SettingsWindowTest, ShowingATabLoadsItsValuesEveryTimeAndItsControlsWriteOnlyTheirOwn) {
    open();
    for (const TabCase& tab : kTabCases) {
        SCOPED_TRACE(tab.sheet);
        const QString prefix = QString::fromLatin1(tab.prefix);
        for (const auto& [edit, value] : tab.fields)
            WriteSetting(QString::fromLatin1(value), u"C:\\stored "_s + QString::fromLatin1(value));
        WriteSetting(prefix + u"_enabled"_s, u"True"_s);
        // Showing after the writes must bring them into the tab's controls.
        showOtherPageThen(QString::fromLatin1(tab.sheet));
        auto* enabled = child<QCheckBox>(u"CheckBox_"_s + prefix + u"_enabled"_s);
        EXPECT_TRUE(enabled->isChecked());
        for (const auto& [edit, value] : tab.fields)
            EXPECT_EQ(child<QLineEdit>(QString::fromLatin1(edit))->text(),
                      u"C:\\stored "_s + QString::fromLatin1(value));

        // Changed behind the window's back: the next showing shows it.
        WriteSetting(prefix + u"_enabled"_s, u"False"_s);
        showOtherPageThen(QString::fromLatin1(tab.sheet));
        EXPECT_FALSE(enabled->isChecked());

        // The snapshot is taken after the outside write, so the comparison isolates what the click
        // and the leaving do.
        const QJsonObject before = storedValues();
        // The box goes from unticked to ticked, so the store must read True afterwards.
        enabled->click();
        for (const auto& [edit, value] : tab.fields)
            leave(child<QLineEdit>(QString::fromLatin1(edit)));
        QJsonObject after = storedValues();
        EXPECT_EQ(after.value(prefix + u"_enabled"_s).toString(), u"True"_s);
        for (const auto& [edit, value] : tab.fields)
            after.insert(QString::fromLatin1(value), before.value(QString::fromLatin1(value)));
        after.insert(prefix + u"_enabled"_s, before.value(prefix + u"_enabled"_s));
        // Apart from the tab's own values (rewritten in their own form) nothing changed.
        EXPECT_EQ(after, before);
    }
    // No tab's loading or storing raised a message.
    EXPECT_TRUE(dialogLines().isEmpty()) << qPrintable(dialogLines().join(u'\n'));
}

TEST_F(SettingsWindowTest, RestoringTheMinimizedWindowKeepsWhatIsTypedInAField) {
    TForm1& w = open();
    WriteSetting(u"trophy_program"_s, u"/opt/trophy/"_s);
    showSystemTab(u"TabSheet14"_s);
    auto* edit = child<QLineEdit>(u"Edit_trophy_program"_s);
    // The text is typed but the field is never left, so nothing should be stored yet.
    edit->setFocus();
    edit->setText(u"/opt/trophy2"_s);
    w.showMinimized();
    w.showNormal();
    // Minimizing and restoring must neither reload the tab over the typed text nor store it.
    EXPECT_EQ(edit->text(), u"/opt/trophy2"_s);
    EXPECT_EQ(ReadSetting(u"trophy_program"_s), u"/opt/trophy/"_s);
}

TEST_F(SettingsWindowTest, TruthValuesAreReadLooselyAndRewrittenOnlyWhenTheBoxChanges) {
    TForm1& w = open();
    // Loose forms 1 and true both read as ticked.
    WriteSetting(u"dbswin_enabled"_s, u"1"_s);
    WriteSetting(u"dbswin_noid"_s, u"true"_s);
    showSystemTab(u"TabSheet4"_s);
    EXPECT_TRUE(child<QCheckBox>(u"CheckBox_dbswin_enabled"_s)->isChecked());
    // Loading rewrites the loose forms in the exact form True, for both boxes.
    EXPECT_EQ(ReadSetting(u"dbswin_enabled"_s), u"True"_s);
    EXPECT_EQ(ReadSetting(u"dbswin_noid"_s), u"True"_s);

    // The box is already ticked: showing again changes nothing and writes nothing.
    WriteSetting(u"dbswin_enabled"_s, u"2"_s);
    showOtherPageThen(u"TabSheet4"_s);
    // The loose 2 stays as written because the box's state did not change.
    EXPECT_EQ(ReadSetting(u"dbswin_enabled"_s), u"2"_s);

    // Page "Config" and page "Choose Imaging System" load the same way.
    WriteSetting(setting::loggingEnabled, u"TRUE"_s);
    WriteSetting(setting::imagingAutoload, u"0"_s);
    w.PageControl1->setCurrentWidget(w.TabSheetConfig);
    EXPECT_TRUE(w.CheckBoxLogging->isChecked());
    // serverSsl is unset: the box stays unticked and the value stays empty, so an unchanged box
    // writes nothing.
    EXPECT_FALSE(w.CheckBoxSSL->isChecked());
    EXPECT_EQ(ReadSetting(setting::loggingEnabled), u"True"_s);
    EXPECT_EQ(ReadSetting(setting::serverSsl), QString());
    w.PageControl1->setCurrentWidget(w.TabSheetChoose);
    EXPECT_FALSE(w.CheckBox_imaging_autoload->isChecked());
    // 0 reads as unticked and is kept as written, because the box did not change.
    EXPECT_EQ(ReadSetting(setting::imagingAutoload), u"0"_s);
    w.CheckBox_imaging_autoload->click();
    // Only the click rewrites the value, in the exact form True.
    EXPECT_EQ(ReadSetting(setting::imagingAutoload), u"True"_s);
}

TEST_F(SettingsWindowTest, ATextThatIsNoTruthValueStopsTheLoadingAtThatBox) {
    open();
    WriteSetting(u"dbswin_noid"_s, u"True"_s);
    showSystemTab(u"TabSheet4"_s);
    // The box starts ticked, so a load that stops before reaching it leaves it visibly ticked.
    ASSERT_TRUE(child<QCheckBox>(u"CheckBox_dbswin_noid"_s)->isChecked());

    WriteSetting(u"dbswin_program"_s, u"C:\\DBSWIN\\bin\\"_s);
    WriteSetting(u"dbswin_images"_s, u"C:\\temp\\"_s);
    // yes is not accepted as a truth value, so loading stops at this box.
    WriteSetting(u"dbswin_enabled"_s, u"yes"_s);
    WriteSetting(u"dbswin_noid"_s, u"False"_s);
    showOtherPageThen(u"TabSheet4"_s);
    // The fields before the box took their values; the box and the one after it did not.
    EXPECT_EQ(child<QLineEdit>(u"Edit_dbswin_program"_s)->text(), u"C:\\DBSWIN\\bin\\"_s);
    EXPECT_EQ(child<QLineEdit>(u"Edit_dbswin_images"_s)->text(), u"C:\\temp\\"_s);
    EXPECT_FALSE(child<QCheckBox>(u"CheckBox_dbswin_enabled"_s)->isChecked());
    EXPECT_TRUE(child<QCheckBox>(u"CheckBox_dbswin_noid"_s)->isChecked());
    EXPECT_EQ(ReadSetting(u"dbswin_enabled"_s), u"yes"_s);
    EXPECT_EQ(ReadSetting(u"dbswin_noid"_s), u"False"_s);
    // Exactly one message, naming the rejected text in quotes.
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_TRUE(dialogLines().first().contains(u"'yes'"_s)) << qPrintable(dialogLines().first());
}

TEST_F(SettingsWindowTest, LeavingAFieldStoresItAsTypedOrInFolderForm) {
    open();
    struct Case {
        const char* sheet;
        const char* edit;
        const char* value;
        QString typed;
        QString stored;
    };
    // Folder-form fields add a slash to text that lacks one and store a lone slash for empty text,
    // while as-typed fields store exactly what was typed, including empty text and a non-numeric
    // pad. The backslash path gains a forward slash, whatever separators it already holds.
    const Case cases[] = {
        {"TabSheet20", "Edit_sopro_program", "sopro_program", u""_s, u"/"_s},
        {"TabSheet20", "Edit_sopro_program", "sopro_program", u"/opt/sopro"_s, u"/opt/sopro/"_s},
        {"TabSheet20", "Edit_sopro_program", "sopro_program", u"/opt/sopro/"_s, u"/opt/sopro/"_s},
        {"TabSheet26", "Edit_acteon_program", "acteon_program", u""_s, u""_s},
        {"TabSheet26", "Edit_acteon_program", "acteon_program", u"/opt/ais/AIS_pms.exe"_s,
         u"/opt/ais/AIS_pms.exe"_s},
        {"TabSheet8", "Edit_dicom_pad", "dicom_idpad", u"eight"_s, u"eight"_s},
        {"TabSheet4", "Edit_dbswin_images", "dbswin_images", u"C:\\ProgramData\\Duerr\\temp"_s,
         u"C:\\ProgramData\\Duerr\\temp/"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(QString::fromLatin1(c.edit) + u' ' + c.typed).toStdString());
        showSystemTab(QString::fromLatin1(c.sheet));
        auto* edit = child<QLineEdit>(QString::fromLatin1(c.edit));
        // old is written after the tab is shown, so it is in the store but not in the field being
        // typed into.
        WriteSetting(QString::fromLatin1(c.value), u"old"_s);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(ReadSetting(QString::fromLatin1(c.value)), u"old"_s) << "written before the field was left";
        // Moving focus away is the only thing that triggers the store.
        form->ColorButton1->setFocus();
        EXPECT_EQ(ReadSetting(QString::fromLatin1(c.value)), c.stored);
    }
}

TEST_F(SettingsWindowTest, EveryFieldHasItsLabelAndIsStoredInItsFormWhenLeft) {
    TForm1& w = open();
    struct Case {
        const char* label;
        const char* edit;
        const char* value;
        bool folder;
    };
    // folder true means the stored value gains a trailing slash, for example /typed becomes
    // /typed/.
    const Case cases[] = {
        {"Program Location:", "Edit_dbswin_program", "dbswin_program", false},
        {"Patimport Location:", "Edit_dbswin_images", "dbswin_images", true},
        {"Program Location:", "Edit_dentaleye_program", "dentaleye_program", true},
        {"Program Location:", "Edit_dexis_program", "dexis_program", true},
        {"Program Location:", "Edit_integrator_program", "integrator_program", true},
        {"Program Location:", "Edit_dicom_program", "dicom_program", true},
        {"ID Pad Length:", "Edit_dicom_pad", "dicom_idpad", false},
        {"Program Location:", "Edit_easydent_program", "easydent_program", true},
        {"Program Location:", "Edit_idixel_program", "idixel_program", false},
        {"ID Pad Length:", "Edit_idixel_pad", "idixel_idpad", false},
        {"Program Location:", "Edit_myray_program", "myray_program", true},
        {"Program Location:", "Edit_icat_program", "icat_program", true},
        {"Images Location:", "Edit_icat_images", "icat_images", true},
        {"Program Location:", "Edit_trophy_program", "trophy_program", true},
        {"Images Location:", "Edit_trophy_images", "trophy_images", true},
        {"Program Location:", "Edit_vixwin_program", "vixwin_program", true},
        {"Images Location:", "Edit_vixwin_images", "vixwin_images", true},
        {"Program Location:", "Edit_mediadent_program", "mediadent_program", true},
        {"Images Location:", "Edit_mediadent_images", "mediadent_images", true},
        {"Program Location:", "Edit_examinepro_program", "examinepro_program", true},
        {"Images Location:", "Edit_examinepro_images", "examinepro_images", true},
        {"Program Location:", "Edit_sopro_program", "sopro_program", true},
        {"Program Exe:", "Edit_romexis_program", "romexis_program", false},
        {"Program Location:", "Edit_suni_program", "suni_program", true},
        {"Program Location:", "Edit_scanora_program", "scanora_program", true},
        {"Config Location:", "Edit_scanora_config", "scanora_images", true},
        {"Program Executable:", "Edit_sirona_program", "sirona_program", false},
        {"Config File:", "Edit_sirona_config", "sirona_images", false},
        {"Program Location:", "Edit_dtxstudio_program", "dtxstudio_program", true},
        {"ID Pad Length:", "Edit_dtxstudio_pad", "dtxstudio_idpad", false},
        {"Program Location:", "Edit_acteon_program", "acteon_program", false},
        {"Program Location:", "Edit_cliniview_program", "cliniview_program", true},
        {"Config Location:", "Edit_cliniview_config", "cliniview_images", true},
        {"Program Location:", "Edit_ezdenti_program", "ezdenti_program", true},
        // Owandy's field is hidden and cannot be left; its label is still the usual one.
        {"Program Location:", "Edit_owandy_program", "owandy_program", true},
    };
    w.PageControl1->setCurrentWidget(w.TabSheetImaging);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        auto* edit = child<QLineEdit>(QString::fromLatin1(c.edit));
        ASSERT_NE(edit, nullptr);
        QLabel* label = nullptr;
        // The label is found by its buddy among the controls of the field's own tab; if several
        // point at the field, the last one found wins.
        for (QLabel* l : edit->parentWidget()->findChildren<QLabel*>())
            if (l->buddy() == edit)
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(c.label));
        // A hidden field keeps its label check but is not typed into or left.
        if (edit->isHidden())
            continue;
        // The field's tab is made current so the field can take focus.
        w.PageControl2->setCurrentWidget(edit->parentWidget());
        const QJsonObject before = storedValues();
        edit->setText(u"/typed"_s);
        leave(edit);
        QJsonObject after = storedValues();
        // /typed is stored as /typed/ in folder form and unchanged otherwise.
        EXPECT_EQ(after.value(QString::fromLatin1(c.value)).toString(),
                  c.folder ? u"/typed/"_s : u"/typed"_s);
        after.insert(QString::fromLatin1(c.value), before.value(QString::fromLatin1(c.value)));
        // Romexis is also stored on leaving the inner page control: its own value again.
        EXPECT_EQ(after, before);
    }
}

TEST_F(SettingsWindowTest, AWriteTheStoreRefusesIsShownAndChangesNothing) {
    open();
    WriteSetting(u"sopro_program"_s, u"/opt/sopro/"_s);
    showSystemTab(u"TabSheet20"_s);
    // The store file is overwritten with text that is not JSON, so each write that follows has to
    // cope with a store it cannot read.
    QFile store(platform::defaultStorePath());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write("{ damaged");
    store.close();
    // One answer, for the browse button's picker.
    answer({u"/srv/sopro"_s});
    // Three handlers try to write: leaving the field, ticking the box and browsing.
    auto* edit = child<QLineEdit>(u"Edit_sopro_program"_s);
    edit->setText(u"/opt/other"_s);
    leave(edit);
    child<QCheckBox>(u"CheckBox_sopro_enabled"_s)->click();
    child<QPushButton>(u"Button22"_s)->click();
    // Each handler reports its own failure in the error box; the store is left as it was.
    EXPECT_EQ(dialogLines().size(), 3) << qPrintable(dialogLines().join(u'\n'));
    for (const QString& line : dialogLines())
        EXPECT_TRUE(line.contains(u"damaged"_s)) << qPrintable(line);
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    // The damaged bytes are still there, so no handler overwrote the file.
    EXPECT_EQ(store.readAll(), QByteArray("{ damaged"));
}

TEST_F(SettingsWindowTest, BrowseButtonsStoreAndShowThePickedPath) {
    open();
    struct Case {
        const char* sheet;
        const char* button;
        const char* edit;
        const char* value;
        QString picked;
        QString stored;
    };
    const Case cases[] = {
        {"TabSheet4", "Button1", "Edit_dbswin_program", "dbswin_program", u"/opt/dbswin/bin/DBSWIN.exe"_s,
         u"/opt/dbswin/bin/DBSWIN.exe"_s},
        {"TabSheet6", "Button6", "Edit_dexis_program", "dexis_program", u"/"_s, u"/"_s},
        {"TabSheet16", "Button19", "Edit_mediadent_images", "mediadent_images", u"/srv/images"_s,
         u"/srv/images/"_s},
        // A folder-mode button beside an as-typed field still stores the folder form.
        {"TabSheet24", "Button27", "Edit_sirona_config", "sirona_images", u"/srv/pdata"_s, u"/srv/pdata/"_s},
    };
    // Answers are queued in case order, one per click, and the last click below finds none left.
    QStringList answers;
    for (const Case& c : cases)
        answers.append(c.picked);
    answer(answers);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        showSystemTab(QString::fromLatin1(c.sheet));
        const QJsonObject before = storedValues();
        child<QPushButton>(QString::fromLatin1(c.button))->click();
        // The field shows the stored form, not the raw pick: /srv/images becomes /srv/images/.
        EXPECT_EQ(child<QLineEdit>(QString::fromLatin1(c.edit))->text(), c.stored);
        QJsonObject after = storedValues();
        EXPECT_EQ(after.value(QString::fromLatin1(c.value)).toString(), c.stored);
        // Putting the case's own value back must leave every other key as before.
        after.insert(QString::fromLatin1(c.value), before.value(QString::fromLatin1(c.value)));
        EXPECT_EQ(after, before);
    }
    // No answer left: the picker was cancelled and nothing changes.
    WriteSetting(u"dexis_program"_s, u"/kept/"_s);
    // Reshown so the field holds /kept/ before the cancelled pick.
    showOtherPageThen(u"TabSheet6"_s);
    child<QPushButton>(u"Button6"_s)->click();
    EXPECT_EQ(ReadSetting(u"dexis_program"_s), u"/kept/"_s);
    EXPECT_EQ(child<QLineEdit>(u"Edit_dexis_program"_s)->text(), u"/kept/"_s);
}

// Pickers that record where they were asked to start, and cancel.
class StartRecordingDialogs final : public platform::Dialogs {
public:
    // Messages and errors are dropped, and ask returns the default it is given.
    void showMessage(const QString&) override {}
    void showError(const QString&) override {}
    Button ask(const QString&, Button answer) override { return answer; }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override { return {}; }
    // Both pickers record their start and return no value, which the window treats as cancelled,
    // so nothing is stored.
    std::optional<QString> openFile(const QString&, const QString& start, const QString&) override {
        starts.append(start);
        return {};
    }
    std::optional<QString> chooseFolder(const QString&, const QString& start) override {
        starts.append(start);
        return {};
    }
    std::optional<int> chooseItem(const QString&, const QStringList&, int) override { return {}; }
    // Starts in call order, one per browse click.
    QStringList starts;
};

// A picker starts in the folder its field holds (for a file: the file's folder) when that
// folder exists, else where the picker itself chooses.
TEST_F(SettingsWindowTest, PickersStartInTheFolderTheFieldHolds) {
    TForm1& w = open();
    const QString existing = dir.path();
    // An existing folder is used without its trailing slash, and for a file its folder is used. A
    // subfolder that does not exist, empty text and a path absent on this system each give an
    // empty start, which leaves the choice to the picker.
    const struct {
        const char* sheet;
        const char* button;
        const char* edit;
        QString text;
        QString start;
    } cases[] = {
        {"TabSheet6", "Button6", "Edit_dexis_program", existing + u"/"_s, existing},
        {"TabSheet6", "Button6", "Edit_dexis_program", existing + u"/missing/"_s, QString()},
        {"TabSheet6", "Button6", "Edit_dexis_program", QString(), QString()},
        {"TabSheet4", "Button1", "Edit_dbswin_program", existing + u"/DBSWIN.exe"_s, existing},
        {"TabSheet4", "Button1", "Edit_dbswin_program", u"C:\\Program Files\\DBSWIN.exe"_s, QString()},
    };
    auto owned = std::make_unique<StartRecordingDialogs>();
    StartRecordingDialogs* dialogs = owned.get();
    // Ownership passes to the platform; the raw pointer is kept to read starts afterwards and
    // stays valid until TearDown removes the dialogs.
    platform::setDialogs(std::move(owned));
    QStringList expected;
    for (const auto& c : cases) {
        showSystemTab(QString::fromLatin1(c.sheet));
        child<QLineEdit>(QString::fromLatin1(c.edit))->setText(c.text);
        child<QPushButton>(QString::fromLatin1(c.button))->click();
        expected.append(c.start);
    }
    EXPECT_EQ(dialogs->starts, expected);
    (void)w;
}

// The row of the selected tab lies next to the page, so no tab of a lower row sits between
// the selected tab and its page looking selected itself.
TEST_F(SettingsWindowTest, TheSelectedTabsRowLiesNextToThePage) {
    TForm1& w = open();
    w.PageControl1->setCurrentWidget(w.TabSheetImaging);
    // The cast relies on the inner tab bar being a WrappingTabBar; layoutFor gives one rectangle
    // per tab, in tab order, for a given width.
    const auto* bar = static_cast<WrappingTabBar*>(w.PageControl2->tabBar());
    for (int selected = 0; selected < w.PageControl2->count(); ++selected) {
        SCOPED_TRACE(selected);
        w.PageControl2->setCurrentIndex(selected);
        const std::vector<QRect> rects = bar->layoutFor(bar->width());
        int bottom = 0;
        for (const QRect& rect : rects)
            bottom = std::max(bottom, rect.bottom());
        // The selected tab must reach the greatest bottom of all the tabs, that is, sit on the row
        // nearest the page.
        EXPECT_EQ(rects.at(selected).bottom(), bottom);
        EXPECT_GT(rects.size(), 0u);
        for (const QRect& rect : rects)
            EXPECT_TRUE(bar->rect().contains(rect));
    }
}

TEST_F(SettingsWindowTest, EveryBrowseButtonFillsTheFieldBesideItInItsMode) {
    TForm1& w = open();
    struct Case {
        const char* button;
        const char* edit;
        const char* value;
        bool folder;
    };
    const Case cases[] = {
        {"Button1", "Edit_dbswin_program", "dbswin_program", false},
        {"Button4", "Edit_dbswin_images", "dbswin_images", true},
        {"Button5", "Edit_dentaleye_program", "dentaleye_program", true},
        {"Button6", "Edit_dexis_program", "dexis_program", true},
        {"Button7", "Edit_integrator_program", "integrator_program", true},
        {"Button8", "Edit_dicom_program", "dicom_program", true},
        {"Button9", "Edit_easydent_program", "easydent_program", true},
        {"Button10", "Edit_idixel_program", "idixel_program", false},
        {"Button11", "Edit_myray_program", "myray_program", true},
        {"Button12", "Edit_icat_program", "icat_program", true},
        {"Button13", "Edit_icat_images", "icat_images", true},
        {"Button14", "Edit_trophy_program", "trophy_program", true},
        {"Button15", "Edit_trophy_images", "trophy_images", true},
        {"Button16", "Edit_vixwin_program", "vixwin_program", true},
        {"Button17", "Edit_vixwin_images", "vixwin_images", true},
        {"Button18", "Edit_mediadent_program", "mediadent_program", true},
        {"Button19", "Edit_mediadent_images", "mediadent_images", true},
        {"Button20", "Edit_examinepro_program", "examinepro_program", true},
        {"Button21", "Edit_examinepro_images", "examinepro_images", true},
        {"Button22", "Edit_sopro_program", "sopro_program", true},
        {"Button23", "Edit_romexis_program", "romexis_program", false},
        {"Button24", "Edit_suni_program", "suni_program", true},
        {"Button25", "Edit_scanora_program", "scanora_program", true},
        {"Button26", "Edit_scanora_config", "scanora_images", true},
        {"Button27", "Edit_sirona_config", "sirona_images", true},
        {"Button28", "Edit_sirona_program", "sirona_program", false},
        {"Button29", "Edit_dtxstudio_program", "dtxstudio_program", true},
        {"Button30", "Edit_acteon_program", "acteon_program", false},
        {"Button31", "Edit_cliniview_program", "cliniview_program", true},
        {"Button32", "Edit_cliniview_config", "cliniview_images", true},
        {"Button33", "Edit_ezdenti_program", "ezdenti_program", true},
        {"Button34", "Edit_owandy_program", "owandy_program", false},
    };
    QStringList answers;
    for (const Case& c : cases)
        answers.append(u"/picked/"_s + QString::fromLatin1(c.button));
    answer(answers);
    w.PageControl1->setCurrentWidget(w.TabSheetImaging);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        auto* button = child<QPushButton>(QString::fromLatin1(c.button));
        auto* edit = child<QLineEdit>(QString::fromLatin1(c.edit));
        ASSERT_TRUE(button && edit);
        EXPECT_EQ(button->text(), u"Browse..."_s);
        // The button and its field must share a parent, the tab page.
        EXPECT_EQ(button->parentWidget(), edit->parentWidget()) << "not on the field's tab";
        // The button's tab is made current before it is clicked.
        w.PageControl2->setCurrentWidget(button->parentWidget());
        const QJsonObject before = storedValues();
        button->click();
        const QString stored = u"/picked/"_s + QString::fromLatin1(c.button) + (c.folder ? u"/"_s : u""_s);
        EXPECT_EQ(edit->text(), stored);
        QJsonObject after = storedValues();
        EXPECT_EQ(after.value(QString::fromLatin1(c.value)).toString(), stored);
        after.insert(QString::fromLatin1(c.value), before.value(QString::fromLatin1(c.value)));
        EXPECT_EQ(after, before);
    }
    // No browse raised a message, including for a field that is hidden.
    EXPECT_TRUE(dialogLines().isEmpty()) << qPrintable(dialogLines().join(u'\n'));
}

TEST_F(SettingsWindowTest, DefaultPrinterButtonsStoreTheSelectionAndSaySo) {
    TForm1& w = open();
    // With no printer selected the button stores nothing, leaves its label empty and shows one
    // message.
    w.Button2->click();
    EXPECT_EQ(ReadSetting(setting::apptcardPrinter), QString());
    EXPECT_EQ(w.LabelApptDefault->text(), QString());
    ASSERT_EQ(dialogLines().size(), 1);
    EXPECT_EQ(dialogLines().at(0), u"No printer is selected in the list."_s);

    // In the double's list, row 1 is Card Printer and row 0 Front Desk, as the stored names below
    // show.
    w.ListBoxPrinters->setCurrentRow(1);
    w.Button2->click();
    w.ListBoxPrinters->setCurrentRow(0);
    w.Button3->click();
    EXPECT_EQ(ReadSetting(setting::apptcardPrinter), u"Card Printer"_s);
    EXPECT_EQ(ReadSetting(setting::receiptPrinter), u"Front Desk"_s);
    EXPECT_EQ(w.LabelApptDefault->text(), u"Card Printer"_s);
    EXPECT_EQ(w.LabelReceiptDefault->text(), u"Front Desk"_s);
    // mid(1) skips the earlier message about no selection.
    EXPECT_EQ(dialogLines().mid(1), QStringList({u"Default Appointment Printer set to Card Printer"_s,
                                                 u"Default Receipt Printer set to Front Desk"_s}));
    // Printing keeps what start-up read until the next start.
    EXPECT_EQ(w.apptPrinter, QString());
}

TEST_F(SettingsWindowTest, PrintTypeComboBoxesStoreEveryChangeOfText) {
    // Written before open, so the window loads it at start-up.
    WriteSetting(setting::apptType, u"Normal"_s);
    TForm1& w = open();
    EXPECT_EQ(w.ComboBoxApptType->currentText(), u"Normal"_s);
    QLineEdit* typing = w.ComboBoxApptType->lineEdit();
    typing->setFocus();
    // Selecting all makes the first key replace Normal, so the stored text goes D, De, Ded.
    typing->selectAll();
    QStringList seen;
    for (const QChar letter : u"Ded"_s) {
        QTest::keyClick(typing, letter.toLatin1());
        // Read after every keystroke, because each change of text is stored at once.
        seen.append(ReadSetting(setting::apptType));
    }
    EXPECT_EQ(seen, QStringList({u"D"_s, u"De"_s, u"Ded"_s}));
    // Enter keeps the typed text without making it a third item.
    QTest::keyClick(typing, Qt::Key_Return);
    // Count still 2, so Enter inserted no item.
    EXPECT_EQ(w.ComboBoxApptType->count(), 2);
    EXPECT_EQ(ReadSetting(setting::apptType), u"Ded"_s);
    // Index 1 of the receipt list is the entry stored as Dedicated.
    w.ComboBoxReceiptType->setCurrentIndex(1);
    EXPECT_EQ(ReadSetting(setting::receiptType), u"Dedicated"_s);
    EXPECT_EQ(w.apptType, u"Normal"_s);
}

TEST_F(SettingsWindowTest, DigoraNameFormatIsStoredAndShownByPosition) {
    open();
    showSystemTab(u"TabSheet9"_s);
    RadioGroup* group = child<RadioGroup>(u"RadioGroupDigoraNameFormat"_s);
    // -1 when the setting is unset, meaning no button is selected.
    EXPECT_EQ(group->itemIndex(), -1);
    EXPECT_EQ(ReadSetting(setting::digoraNameformat), QString());
    // The button named _2 is position 2, stored as the text 2.
    child<QRadioButton>(u"RadioGroupDigoraNameFormat_2"_s)->click();
    EXPECT_EQ(ReadSetting(setting::digoraNameformat), u"2"_s);

    struct Case {
        QString stored;
        int shown;
        QString afterShowing;
    };
    const Case cases[] = {
        {u"1"_s, 1, u"1"_s},    {u"7"_s, 2, u"2"_s}, // above the last entry: the last, written back
        {u"-1"_s, -1, u"-1"_s},                      // below 0: none, nothing written
        {u"x"_s, -1, u"x"_s},                        // not a number: none, nothing written
        {u"0"_s, 0, u"0"_s},
    };
    // With 7 shown as 2 and written back, the group has three entries, positions 0 to 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        WriteSetting(setting::digoraNameformat, c.stored);
        showOtherPageThen(u"TabSheet9"_s);
        EXPECT_EQ(group->itemIndex(), c.shown);
        EXPECT_EQ(ReadSetting(setting::digoraNameformat), c.afterShowing);
    }
    // Out-of-range and non-numeric values raise no message, unlike a bad truth value.
    EXPECT_TRUE(dialogLines().isEmpty());
}

TEST_F(SettingsWindowTest, LeavingTheImagingTabsStoresTheRomexisProgram) {
    TForm1& w = open();
    WriteSetting(u"romexis_program"_s, u"/opt/old/Romexis.exe"_s);
    // The field has not been filled yet: leaving must not store its empty text over the path.
    showSystemTab(u"TabSheet4"_s);
    // Leaving a field on another tab also leaves the inner page control, since ColorButton1 lies
    // outside it.
    leave(child<QLineEdit>(u"Edit_dbswin_program"_s));
    EXPECT_EQ(ReadSetting(u"romexis_program"_s), u"/opt/old/Romexis.exe"_s);

    showSystemTab(u"TabSheet21"_s);
    EXPECT_EQ(w.Edit_romexis_program->text(), u"/opt/old/Romexis.exe"_s);
    auto* enabled = child<QCheckBox>(u"CheckBox_romexis_enabled"_s);
    enabled->setFocus();
    // Not typed into the field, so only leaving the inner page control can store it.
    w.Edit_romexis_program->setText(u"/opt/romexis/Romexis.exe"_s);
    // Focus still inside the inner page control, so nothing is stored yet.
    child<QPushButton>(u"Button23"_s)->setFocus();
    EXPECT_EQ(ReadSetting(u"romexis_program"_s), u"/opt/old/Romexis.exe"_s);
    // Focus leaves the inner page control, which stores the field's text.
    w.ColorButton1->setFocus();
    EXPECT_EQ(ReadSetting(u"romexis_program"_s), u"/opt/romexis/Romexis.exe"_s);
}

TEST_F(SettingsWindowTest, TickingLoggingMakesTheNextHandlersLineAppear) {
    TForm1& w = open();
    w.PageControl1->setCurrentWidget(w.TabSheetConfig);
    // The tick is stored at once as True.
    w.CheckBoxLogging->click();
    EXPECT_EQ(ReadSetting(setting::loggingEnabled), u"True"_s);
    // The log's first line comes from this click, so the tick itself wrote no line and logging
    // starts with the next handler.
    w.ColorButton1->click();
    // The log lives in the common documents folder named by the environment.
    const QStringList log =
        fileLines(qEnvironmentVariable("ORIVEX_COMMON_DOCUMENTS") + u"/clienttools.log"_s, LineEnd::Any);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.first().endsWith(u": resetProgram"_s)) << qPrintable(log.first());
}

// A print system that answers slowly: the list comes only after the window may have gone.
class SlowPrinters final : public platform::Printers {
public:
    explicit SlowPrinters(std::shared_ptr<std::atomic<bool>> answered) : answered_(std::move(answered)) {}
    QStringList names() override {
        // Sleeping 300 ms leaves time for the test to destroy the window before the list comes.
        QThread::msleep(300);
        // The flag is set before returning, through a shared pointer that outlives this object, so
        // the test can read it after the window is gone.
        answered_->store(true);
        return {QStringLiteral("Front Desk")};
    }
    QString defaultPrinter() override { return QStringLiteral("Front Desk"); }

private:
    std::shared_ptr<std::atomic<bool>> answered_;
};

TEST_F(SettingsWindowTest, AWindowClosedWhileThePrintersAreReadWaitsForTheReadAndLeavesNoThread) {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    platform::setPrinters(std::make_unique<SlowPrinters>(answered));
    form = std::make_unique<TForm1>(QStringList{u"/opt/OVClientTools"_s});
    form->show();
    // Not yet answered: the read is still running when the window is destroyed.
    ASSERT_FALSE(answered->load());
    form.reset();
    // The read belonged to the window: it ended before the window did, so nothing is left to
    // run on (or to leak) once the window is gone.
    EXPECT_TRUE(answered->load());
    // Events the read left behind are processed with no window to receive them.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace clienttools
