// The hand-over file, mailbox and link-window bridges: their plans and the exact bytes.
#include "imaging/bridges.h"
#include "imaging/handoverfile.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <array>
#include <optional>

namespace {
using namespace Qt::StringLiterals;
using clienttools::HandoverPlan;
using clienttools::PatientFields;
using clienttools::step::SetWindowText;
using clienttools::step::StartProgram;
using clienttools::step::WriteFile;

// The fields are id, forenames, surname, dob (yyyymmdd), gender and title, matching the values
// that show up in every expected file.
const PatientFields kSmith{u"77"_s, u"John"_s, u"Smith"_s, u"19800617"_s, u"M"_s, u"Mr"_s};

// Every bridge under test reads its folders and flags from this one store key.
platform::StoreKey settingsOf(const QJsonObject& values) {
    return {u"Software\\Orivex"_s, values};
}

// The settings of every file bridge, each folder with its trailing delimiter.
const QJsonObject kFolders{
    {u"scanora_program"_s, u"/opt/scanora/"_s},     {u"scanora_images"_s, u"/srv/scanora/"_s},
    {u"cliniview_program"_s, u"/opt/cliniview/"_s}, {u"cliniview_images"_s, u"/srv/cliniview/"_s},
    {u"icat_program"_s, u"/opt/icat/"_s},           {u"icat_images"_s, u"/srv/icat/"_s},
    {u"icatview_program"_s, u"/opt/icatview/"_s},   {u"icatview_images"_s, u"/srv/icatview/"_s},
    {u"dexis_program"_s, u"/opt/dexis/"_s},         {u"integrator_program"_s, u"/srv/integrator/"_s},
    {u"dbswin_program"_s, u"/opt/dbswin/"_s},       {u"dbswin_images"_s, u"/srv/dbswin/"_s},
    {u"easydent_program"_s, u"/opt/easydent/"_s},   {u"ezdenti_program"_s, u"/opt/ezdenti/"_s},
};

using BridgeFunction = HandoverPlan (*)(const PatientFields&, const platform::StoreKey&);

// One expected file and an optional program start per bridge. A disengaged program means the plan
// holds only the WriteFile step.
struct FileCase {
    const char* name;
    BridgeFunction bridge;
    QJsonObject extraSettings;
    QString path;
    QByteArray bytes;
    std::optional<StartProgram> program;
};

// Values in extra overwrite same-named ones, which is how single cases turn a flag on over the
// shared folders.
QJsonObject with(QJsonObject values, const QJsonObject& extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

// Scanora and Cliniview both expect exactly these bytes. The dob is rewritten as dd/mm/yyyy, and
// the unused fields hold 0.
const QByteArray kScanoraBody = "[PracticeManagementInterface]\r\n"
                                "CLEAR_PRACTICE_MANAGEMENT_AUTOMATICALLY = 1\r\n"
                                "USE_PRACTICE_MANAGEMENT = 1\r\n"
                                "PATID=77\r\n"
                                "PATLNAME=Smith\r\n"
                                "PATMNAME=0\r\n"
                                "PATFNAME=John\r\n"
                                "PATBD=17/06/1980\r\n"
                                "PROVIDER1 = 0\r\n"
                                "PROVIDER2 = 0\r\n"
                                "ADDRESS1 = 0\r\n"
                                "ADDRESS2 = 0\r\n"
                                "CITY = 0\r\n"
                                "STATE = 0\r\n"
                                "ZIP = 0\r\n"
                                "HOMEPHONE = 0\r\n"
                                "WORKPHONE = 0\r\n"
                                "EMAIL1 = 0\r\n";

// Both iCat bridges expect these bytes, with the dob left as yyyymmdd.
const QByteArray kPatImport = "[PATIENT]\r\n"
                              "BVS=KAVO_3DeXam\r\n"
                              "PVS=ORIVEX\r\n"
                              "PATID=77\r\n"
                              "LASTNAME=Smith\r\n"
                              "FIRSTNAME=John\r\n"
                              "BIRTHDAY=19800617\r\n"
                              "SEX=M\r\n"
                              "READY=0\r\n"
                              "ERRORLEVEL=0\r\n";

// Shared by EasyDent and EzDent-i: the gender letter M becomes Male and the dob becomes
// dd/mm/yyyy.
const QByteArray kLinkage =
    "<LinkageParameter><Patient LastName=\"Smith\" FirstName=\"John\" ChartNumber=\"77\">"
    "<Birthday>17/06/1980</Birthday><Gender>Male</Gender></Patient></LinkageParameter>\r\n";

// The file is written before the program starts, and the file holds exactly these bytes.
TEST(FileBridges, WriteTheirFilesByteForByteThenStartTheProgram) {
    // Each expected path is the folder setting with the bridge's file name appended. iCat passes
    // the file path as the argument, Dexis passes it after "@", and only DBSWin's start has false
    // as its third value. A dbswin_noid value other than exactly "True" keeps the id.
    const FileCase cases[] = {
        {"Scanora",
         clienttools::LoadScanora,
         {},
         u"/srv/scanora/SCANORA.ini"_s,
         kScanoraBody,
         StartProgram{u"/opt/scanora/SCANORA.exe"_s, {}, true}},
        {"Cliniview",
         clienttools::LoadCliniview,
         {},
         u"/srv/cliniview/CLINIVIEW.ini"_s,
         kScanoraBody,
         StartProgram{u"/opt/cliniview/CLINIVIEW.exe"_s, {}, true}},
        {"iCat Registration",
         clienttools::LoadICatRegistration,
         {},
         u"/srv/icat/patimport.ini"_s,
         kPatImport,
         StartProgram{u"/opt/icat/VisionConnect.exe"_s, u"/srv/icat/patimport.ini"_s, true}},
        {"iCatViewer",
         clienttools::LoadICatViewer,
         {},
         u"/srv/icatview/patimport.ini"_s,
         kPatImport,
         StartProgram{u"/opt/icatview/VisionConnect.exe"_s, u"/srv/icatview/patimport.ini"_s, true}},
        {"Dexis",
         clienttools::LoadDexis,
         {},
         u"/opt/dexis/InfoFile.txt"_s,
         "Smith, John  17/06/1980  (77)\r\nPN=77\r\nLN=Smith\r\nFN=John\r\nBD=17/06/1980\r\nSX=M\r\n",
         StartProgram{u"/opt/dexis/dexis.exe"_s, u"@/opt/dexis/InfoFile.txt"_s, true}},
        {"Dexis Integrator",
         clienttools::LoadIntegrator,
         {},
         u"/srv/integrator/patinfo.txt"_s,
         "PN=77\r\nLN=Smith\r\nFN=John\r\nBD=19800617\r\nSX=M\r\n",
         std::nullopt},
        {"DBSWin",
         clienttools::LoadDBSWin,
         {},
         u"/srv/dbswin/patimport.txt"_s,
         "Smith;John;17.06.1980;77;;;;;M;;\r\n",
         StartProgram{u"/opt/dbswin/dbswin.exe"_s, {}, false}},
        {"DBSWin without id",
         clienttools::LoadDBSWin,
         {{u"dbswin_noid"_s, u"True"_s}},
         u"/srv/dbswin/patimport.txt"_s,
         "Smith;John;17.06.1980;;;;;;M;;\r\n",
         StartProgram{u"/opt/dbswin/dbswin.exe"_s, {}, false}},
        {"DBSWin noid not exactly True",
         clienttools::LoadDBSWin,
         {{u"dbswin_noid"_s, u"true"_s}},
         u"/srv/dbswin/patimport.txt"_s,
         "Smith;John;17.06.1980;77;;;;;M;;\r\n",
         StartProgram{u"/opt/dbswin/dbswin.exe"_s, {}, false}},
        {"EasyDent",
         clienttools::LoadEasyDent,
         {},
         u"/opt/easydent/linkage.xml"_s,
         kLinkage,
         StartProgram{u"/opt/easydent/EasyDent4.exe"_s, {}, true}},
        {"EzDent-i",
         clienttools::LoadEzDenti,
         {},
         u"/opt/ezdenti/linkage.xml"_s,
         kLinkage,
         StartProgram{u"/opt/ezdenti/VTEzDent-iLoader32.exe"_s, {}, true}},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HandoverPlan plan = c.bridge(kSmith, settingsOf(with(kFolders, c.extraSettings)));
        // The write comes first in the plan, so the program can only start after its file exists.
        HandoverPlan expected{WriteFile{c.path, c.bytes}};
        if (c.program)
            expected.push_back(*c.program);
        EXPECT_EQ(plan, expected);
    }
}

// The patient values as given: an empty or short dob, other genders, markup characters,
// letters outside the code page.
TEST(FileBridges, WritePatientValuesAsGivenInTheCodePage) {
    struct Case {
        const char* name;
        BridgeFunction bridge;
        PatientFields patient;
        QByteArray bytes;
    };
    // The dob is sliced by position: "198006" gives year 1980, month 06 and an empty day, so Dexis
    // writes "/06/1980", and an empty dob gives "//". DBSWin writes ".." instead, and Integrator
    // writes the raw value.
    PatientFields noDob = kSmith;
    noDob.dob.clear();
    PatientFields shortDob = kSmith;
    shortDob.dob = u"198006"_s;
    PatientFields female = kSmith;
    female.gender = u"F"_s;
    PatientFields unknown = kSmith;
    unknown.gender = u"U"_s;
    PatientFields markup = kSmith;
    markup.surname = u"O\"Brien & <Sons>"_s;
    // Characters outside the code page become the nearest letter ("Łukasz" to "Lukasz") or "?" for
    // each Greek letter. In the Windows-1252 case, ü, € and ë become single bytes.
    PatientFields foreign{u"78"_s, u"Łukasz"_s, u"Ελένη"_s, u"19800617"_s, u"M"_s, {}};
    PatientFields western{u"79"_s, u"Zoë"_s, u"Müller€"_s, u"19800617"_s, u"F"_s, {}};
    const Case cases[] = {
        {"Dexis empty dob", clienttools::LoadDexis, noDob,
         "Smith, John  //  (77)\r\nPN=77\r\nLN=Smith\r\nFN=John\r\nBD=//\r\nSX=M\r\n"},
        {"Dexis short dob", clienttools::LoadDexis, shortDob,
         "Smith, John  /06/1980  (77)\r\nPN=77\r\nLN=Smith\r\nFN=John\r\nBD=/06/1980\r\nSX=M\r\n"},
        {"Integrator empty dob", clienttools::LoadIntegrator, noDob,
         "PN=77\r\nLN=Smith\r\nFN=John\r\nBD=\r\nSX=M\r\n"},
        {"DBSWin empty dob", clienttools::LoadDBSWin, noDob, "Smith;John;..;77;;;;;M;;\r\n"},
        {"linkage empty dob", clienttools::LoadEasyDent, noDob,
         "<LinkageParameter><Patient LastName=\"Smith\" FirstName=\"John\" ChartNumber=\"77\">"
         "<Birthday>//</Birthday><Gender>Male</Gender></Patient></LinkageParameter>\r\n"},
        {"linkage female", clienttools::LoadEasyDent, female,
         "<LinkageParameter><Patient LastName=\"Smith\" FirstName=\"John\" ChartNumber=\"77\">"
         "<Birthday>17/06/1980</Birthday><Gender>Female</Gender></Patient></LinkageParameter>\r\n"},
        {"linkage other gender", clienttools::LoadEzDenti, unknown,
         "<LinkageParameter><Patient LastName=\"Smith\" FirstName=\"John\" ChartNumber=\"77\">"
         "<Birthday>17/06/1980</Birthday><Gender>U</Gender></Patient></LinkageParameter>\r\n"},
        {"linkage unescaped", clienttools::LoadEasyDent, markup,
         "<LinkageParameter><Patient LastName=\"O\"Brien & <Sons>\" FirstName=\"John\" ChartNumber=\"77\">"
         "<Birthday>17/06/1980</Birthday><Gender>Male</Gender></Patient></LinkageParameter>\r\n"},
        {"iCat nearest letters", clienttools::LoadICatRegistration, foreign,
         "[PATIENT]\r\nBVS=KAVO_3DeXam\r\nPVS=ORIVEX\r\nPATID=78\r\nLASTNAME=?????\r\nFIRSTNAME=Lukasz\r\n"
         "BIRTHDAY=19800617\r\nSEX=M\r\nREADY=0\r\nERRORLEVEL=0\r\n"},
        {"Integrator Windows-1252", clienttools::LoadIntegrator, western,
         "PN=79\r\nLN=M\xFCller\x80\r\nFN=Zo\xEB\r\nBD=19800617\r\nSX=F\r\n"},
    };
    // Only the first step's bytes are compared here; the paths and program starts are covered by
    // the test above.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HandoverPlan plan = c.bridge(c.patient, settingsOf(kFolders));
        ASSERT_FALSE(plan.empty());
        const auto* file = std::get_if<WriteFile>(&plan.front());
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->bytes, c.bytes);
    }
}

TEST(FileBridges, FolderSettingsAreUsedAsGivenAndEmptyOnesLeaveBareNames) {
    // With no folder settings the file and program names stand alone, and Dexis's argument becomes
    // "@InfoFile.txt".
    EXPECT_EQ(
        clienttools::LoadScanora(kSmith, settingsOf({})),
        (HandoverPlan{WriteFile{u"SCANORA.ini"_s, kScanoraBody}, StartProgram{u"SCANORA.exe"_s, {}, true}}));
    const HandoverPlan dexis = clienttools::LoadDexis(kSmith, settingsOf({}));
    ASSERT_EQ(dexis.size(), 2u);
    EXPECT_EQ(std::get<WriteFile>(dexis[0]).path, u"InfoFile.txt"_s);
    EXPECT_EQ(std::get<StartProgram>(dexis[1]), (StartProgram{u"dexis.exe"_s, u"@InfoFile.txt"_s, true}));
    // The settings window stores Windows folders with a backslash; the name goes right after it.
    const HandoverPlan icat = clienttools::LoadICatViewer(
        kSmith,
        settingsOf({{u"icatview_program"_s, u"C:\\iCat\\"_s}, {u"icatview_images"_s, u"D:\\in\\"_s}}));
    ASSERT_EQ(icat.size(), 2u);
    EXPECT_EQ(std::get<StartProgram>(icat[1]),
              (StartProgram{u"C:\\iCat\\VisionConnect.exe"_s, u"D:\\in\\patimport.ini"_s}));
}

// Per these cases, a setting ending in lower-case ".exe" is taken whole as the program file.
// Anything else, including "DBSWIN.EXE" and a folder named "dbs.exe", gets "dbswin.exe" appended
// with no separator added.
TEST(FileBridges, DBSWinTakesTheProgramFileOnlyForALowerCaseExeExtension) {
    const struct {
        QString setting;
        QString program;
    } cases[] = {
        {u"/opt/DBSWIN/bin/"_s, u"/opt/DBSWIN/bin/dbswin.exe"_s},
        {u"/opt/DBSWIN/bin/dbswin.exe"_s, u"/opt/DBSWIN/bin/dbswin.exe"_s},
        {u"/opt/DBSWIN/bin/vista.exe"_s, u"/opt/DBSWIN/bin/vista.exe"_s},
        {u"/opt/DBSWIN/bin/DBSWIN.EXE"_s, u"/opt/DBSWIN/bin/DBSWIN.EXEdbswin.exe"_s},
        {u"/opt/dbs.exe/bin/"_s, u"/opt/dbs.exe/bin/dbswin.exe"_s},
        {u"C:\\DBSWIN\\bin\\dbswin.exe"_s, u"C:\\DBSWIN\\bin\\dbswin.exe"_s},
        {u"C:\\DBSWIN\\bin\\"_s, u"C:\\DBSWIN\\bin\\dbswin.exe"_s},
        {QString(), u"dbswin.exe"_s},
    };
    for (const auto& c : cases) {
        const HandoverPlan plan =
            clienttools::LoadDBSWin(kSmith, settingsOf({{u"dbswin_program"_s, c.setting}}));
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_EQ(std::get<StartProgram>(plan[1]), (StartProgram{c.program, {}, false}))
            << c.setting.toStdString();
    }
}

// --- The Sidexis mailbox file ---

const QDateTime kToday(QDate(2026, 3, 4), QTime(9, 5, 7));
const QDateTime kLater(QDate(2026, 3, 4), QTime(23, 59, 58));

// The length counts the body plus two length bytes and the trailing CRLF, stored low byte first.
// For example, a 28-byte body gives a length of 32 and the bytes 0x20 0x00.
QByteArray frame(const QByteArray& body) {
    const qsizetype length = body.size() + 4;
    return QByteArray(1, char(length & 0xFF)) + char(length >> 8) + body + "\r\n";
}

QByteArray zeros(int count) {
    return QByteArray(count, '\0');
}

TEST(Sidexis, MailboxHoldsTheThreeFramedRecords) {
    const QByteArray bytes = clienttools::handover::sidexisMailbox(kSmith, u"WS1"_s, kToday, kLater);
    const QByteArray u = QByteArray("\x20\x00U", 3) + zeros(1) + "Smith" + zeros(1) + "John" + zeros(1) +
                         "17.06.1980" + zeros(5) + "\r\n";
    const QByteArray n = QByteArray("\x24\x00N", 3) + zeros(1) + "Smith" + zeros(1) + "John" + zeros(1) +
                         "17.06.1980" + zeros(1) + "77" + zeros(1) + "M" + zeros(4) + "\r\n";
    const QByteArray a = QByteArray("\x38\x00"
                                    "A",
                                    3) +
                         zeros(1) + "Smith" + zeros(1) + "John" + zeros(1) + "17.06.1980" + zeros(2) + "WS1" +
                         zeros(1) + "04.03.2026" + zeros(1) + "23.59.58" + zeros(4) + "\r\n";
    // These sizes equal each record's own first length byte (0x20, 0x24 and 0x38), which checks
    // that the length includes its own two bytes and the CRLF.
    ASSERT_EQ(u.size(), 32);
    ASSERT_EQ(n.size(), 36);
    ASSERT_EQ(a.size(), 56);
    EXPECT_EQ(bytes, u + n + a);
}

TEST(Sidexis, RecordVariations) {
    PatientFields noDob = kSmith;
    noDob.dob.clear();
    PatientFields female = kSmith;
    female.gender = u"F"_s;
    PatientFields unknown = kSmith;
    unknown.gender = u"U"_s;
    PatientFields noGender = kSmith;
    noGender.gender.clear();
    PatientFields foreign{u"78"_s, u"Łukasz"_s, u"Ελένη"_s, u"19800617"_s, u"M"_s, {}};
    // The U and N records take the patient only; the A record adds the computer name and the date
    // and time passed in, here kToday as 09.05.07.
    const auto bodies = [](const QByteArray& surname, const QByteArray& forenames, const QByteArray& dob,
                           const QByteArray& id, const QByteArray& sex, const QByteArray& computer) {
        const QByteArray names = surname + zeros(1) + forenames + zeros(1) + dob;
        return std::array<QByteArray, 3>{"U" + zeros(1) + names + zeros(5),
                                         "N" + zeros(1) + names + zeros(1) + id + zeros(1) + sex + zeros(4),
                                         "A" + zeros(1) + names + zeros(2) + computer + zeros(1) +
                                             "04.03.2026" + zeros(1) + "09.05.07" + zeros(4)};
    };
    const struct {
        const char* name;
        PatientFields patient;
        QString computer;
        std::array<QByteArray, 3> bodies;
    } cases[] = {
        {"empty dob", noDob, u"WS1"_s, bodies("Smith", "John", "..", "77", "M", "WS1")},
        {"female", female, u"WS1"_s, bodies("Smith", "John", "17.06.1980", "77", "F", "WS1")},
        {"gender U", unknown, u"WS1"_s, bodies("Smith", "John", "17.06.1980", "77", "M", "WS1")},
        {"no gender", noGender, u"WS1"_s, bodies("Smith", "John", "17.06.1980", "77", "M", "WS1")},
        {"no computer name", kSmith, QString(), bodies("Smith", "John", "17.06.1980", "77", "M", "")},
        // The length counts the bytes written: one per character of the code page.
        {"outside the code page", foreign, u"Στ-1"_s,
         bodies("?????", "Lukasz", "17.06.1980", "78", "M",
                "?"
                "?-1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = clienttools::handover::sidexisMailbox(c.patient, c.computer, kToday, kToday);
        EXPECT_EQ(bytes, frame(c.bodies[0]) + frame(c.bodies[1]) + frame(c.bodies[2]));
    }
    // ".." is eight bytes shorter than "17.06.1980", and all three records carry the dob, so the
    // total shrinks by 24.
    EXPECT_EQ(clienttools::handover::sidexisMailbox(noDob, u"WS1"_s, kToday, kToday).size(),
              32 + 36 + 56 - 3 * 8);
}

// Lines past 255 bytes carry their length in both bytes of the field, low byte first.
TEST(Sidexis, LongRecordsUseTheTwoByteLengthAndOverlongOnesAreRefused) {
    PatientFields longName = kSmith;
    longName.surname = QString(300, u'S');
    const QByteArray bytes = clienttools::handover::sidexisMailbox(longName, u"WS1"_s, kToday, kToday);
    // The U body is 323 bytes, so its frame is 327, which is 0x147 and gives the bytes 0x47 0x01.
    // N is 331 (0x14B) and A is 351 (0x15F).
    const qsizetype u = 23 + 300 + 4, n = 25 + 300 + 4 + 2, a = 44 + 300 + 4 + 3;
    ASSERT_EQ(bytes.size(), u + n + a);
    EXPECT_EQ(bytes.mid(0, 2), QByteArray("\x47\x01", 2));
    EXPECT_EQ(bytes.mid(u, 2), QByteArray("\x4B\x01", 2));
    EXPECT_EQ(bytes.mid(u + n, 2), QByteArray("\x5F\x01", 2));
    EXPECT_EQ(bytes.mid(u + n - 2, 2), "\r\n");

    // A surname of 0xFFFF characters pushes a record past what two length bytes can hold, so
    // sidexisMailbox throws platform::Error.
    longName.surname = QString(0xFFFF, u'S');
    EXPECT_THROW(clienttools::handover::sidexisMailbox(longName, u"WS1"_s, kToday, kToday), platform::Error);
}

class SidexisBridge : public ::testing::Test {
protected:
    // The bridge reads the time from the platform clock, so fixing it at kToday makes its mailbox
    // match the one built directly below.
    void SetUp() override { platform::setClock(platform::makeFixedClock(kToday)); }
};

TEST_F(SidexisBridge, CompletesProgramAndMailboxAndReadsTheWorkstation) {
    const struct {
        QString program, images;
        QString expectedProgram, expectedMailbox;
    } cases[] = {
        {u"C:\\Sidexis\\sidexis.exe"_s, u"F:\\PDATA\\sidexis.sdx"_s, u"C:\\Sidexis\\sidexis.exe"_s,
         u"F:\\PDATA\\sidexis.sdx"_s},
        {u"/opt/sidexis/"_s, u"/mnt/pdata/"_s, u"/opt/sidexis/sidexis.exe"_s, u"/mnt/pdata/sidexis.sdx"_s},
        {u"/opt/sidexis/SIDEXIS.EXE"_s, u"/mnt/pdata/patient.sdx"_s, u"/opt/sidexis/SIDEXIS.EXEsidexis.exe"_s,
         u"/mnt/pdata/patient.sdx"_s},
        {u"/opt/sidexis/start.exe.sh"_s, u"/mnt/pdata/PATIENT.SDX"_s, u"/opt/sidexis/start.exe.sh"_s,
         u"/mnt/pdata/PATIENT.SDXsidexis.sdx"_s},
        {QString(), QString(), u"sidexis.exe"_s, u"sidexis.sdx"_s},
    };
    // The workstation in the A record is the platform computer name.
    const QByteArray mailbox =
        clienttools::handover::sidexisMailbox(kSmith, platform::computerName(), kToday, kToday);
    // Per these cases, a program setting containing lower-case ".exe" is kept whole (even
    // "start.exe.sh"), and a mailbox containing lower-case ".sdx" is kept. Otherwise "sidexis.exe"
    // or "sidexis.sdx" is appended as-is, and empty settings leave the bare names.
    for (const auto& c : cases) {
        QJsonObject values;
        if (!c.program.isNull())
            values = {{u"sirona_program"_s, c.program}, {u"sirona_images"_s, c.images}};
        EXPECT_EQ(
            clienttools::LoadSidexis(kSmith, settingsOf(values)),
            (HandoverPlan{WriteFile{c.expectedMailbox, mailbox}, StartProgram{c.expectedProgram, {}, true}}))
            << c.program.toStdString();
    }
}

// --- The link window ---

TEST(Owandy, TellsTheLinkWindowTheHandoverText) {
    // The text is "/P:" then the id, surname, forenames, an empty field and the dob as dd-mm-yyyy.
    // With no dob, the empty field and the dob are both left out.
    PatientFields noDob = kSmith;
    noDob.dob.clear();
    PatientFields longNames = kSmith;
    longNames.surname = u"Abcdefghijklmnopqrstuvwxy"_s; // 25 characters
    longNames.forenames = u"Jean-Baptiste Marie Claude"_s;
    PatientFields exact = kSmith;
    exact.surname = u"Abcdefghijklmnopqrs"_s; // 19 characters, sent whole
    PatientFields pair = kSmith;
    // The 19-character cut would split the pair, so the surname is cut at 18 characters instead
    // and the trailing "x" is dropped too.
    pair.surname = u"Abcdefghijklmnopqr\U0001D11Ex"_s; // a surrogate pair at characters 19 and 20
    const struct {
        PatientFields patient;
        QString text;
    } cases[] = {
        {kSmith, u"/P:77,Smith,John,,17-06-1980"_s},
        {noDob, u"/P:77,Smith,John"_s},
        {longNames, u"/P:77,Abcdefghijklmnopqrs,Jean-Baptiste Marie,,17-06-1980"_s},
        {exact, u"/P:77,Abcdefghijklmnopqrs,John,,17-06-1980"_s},
        {pair, u"/P:77,Abcdefghijklmnopqr,John,,17-06-1980"_s},
    };
    // Every case hands over nothing but window text, sent to the same window class.
    for (const auto& c : cases)
        EXPECT_EQ(clienttools::LoadOwandy(c.patient, settingsOf({})),
                  (HandoverPlan{SetWindowText{u"MjLinkWndClass"_s, c.text}}))
            << c.text.toStdString();
}

} // namespace
