/*
 * Checks the command-line bridges by turning the HandoverPlan each one builds into readable lines
 * and comparing them with the exact expected lines, one parameterised case per bridge and settings
 * combination. Cases start from one base patient and change a single field through with().
 * Separate tests cover pad lengths that are not whole numbers or are too large, a program file
 * that exists, the date-part accessors of PatientFields, and the launcher table's order, enable
 * settings, lookup and which rows need no settings.
 */
#include "imaging/bridges.h"
#include "imaging/cmdlinebridges.h"
#include "imaging/launcher.h"
#include "settings/settings.h"

#include "platform/error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

namespace clienttools {
namespace {
using namespace Qt::StringLiterals;

// The plan as readable lines, so that a failing case shows what differs.
QStringList describe(const HandoverPlan& plan) {
    // A plan with no steps gives an empty list, which the last table case expects for a bridge
    // that hands nothing over.
    QStringList lines;
    // Each step becomes one line led by its kind, so the order of steps in the plan shows in the
    // joined text.
    for (const HandoverStep& each : plan) {
        std::visit(
            [&](const auto& s) {
                using Step = std::decay_t<decltype(s)>;
                // if constexpr keeps only the branch for the alternative held. The final else
                // takes any alternative not named above and prints it as a window step from
                // windowClass and text, so it compiles only for steps that have those two members.
                if constexpr (std::is_same_v<Step, step::StartProgram>)
                    lines << u"start "_s + s.file + u" | "_s + s.parameters;
                else if constexpr (std::is_same_v<Step, step::ShowMessage>)
                    lines << u"message "_s + s.text;
                else if constexpr (std::is_same_v<Step, step::SetClipboard>)
                    lines << u"clipboard "_s + s.text;
                else if constexpr (std::is_same_v<Step, step::AddMemoLine>)
                    lines << u"memo "_s + s.line;
                else if constexpr (std::is_same_v<Step, step::WriteFile>)
                    lines << u"file "_s + s.path;
                else
                    lines << u"window "_s + s.windowClass + u" | "_s + s.text;
            },
            each);
    }
    return lines;
}

// The base patient every case starts from, in PatientFields member order. The expected lines rely
// on its id 77 and on a birth date of eight digits read as year, month, day.
PatientFields john() {
    return {u"77"_s, u"John"_s, u"Smith"_s, u"19800617"_s, u"M"_s, u"Mr"_s};
}

// Copies the base patient and applies one change, so a case states only how it differs. The
// captureless lambdas in the table convert to this function pointer.
PatientFields with(void (*change)(PatientFields&)) {
    PatientFields patient = john();
    change(patient);
    return patient;
}

// One parameterised case: the bridge as a plain function pointer, the raw settings object it reads
// through a StoreKey, the patient, and the plan lines expected in order.
struct BridgeCase {
    const char* name;
    HandoverPlan (*bridge)(const PatientFields&, const platform::StoreKey&);
    QJsonObject settings;
    PatientFields patient;
    QStringList expected;
};

// Lets gtest print a failing parameter by its name instead of as raw bytes.
void PrintTo(const BridgeCase& c, std::ostream* os) {
    *os << c.name;
}

class BridgeTextTest : public ::testing::TestWithParam<BridgeCase> {};

TEST_P(BridgeTextTest, BuildsTheExactHandOver) {
    const BridgeCase& c = GetParam();
    // The settings are wrapped under kSettingsKey, as the bridges read them. An empty object
    // stands for settings never saved, and the bridge then falls back to a bare program name.
    const platform::StoreKey settings(kSettingsKey, c.settings);
    EXPECT_EQ(describe(c.bridge(c.patient, settings)).join(u'\n'), c.expected.join(u'\n'));
}

// Program folders as the settings window stores them on this platform.
const BridgeCase kBridgeCases[] = {
    {"DentalEye",
     &LoadDentalEye,
     {{u"dentaleye_program"_s, u"/opt/de/"_s}},
     john(),
     {u"start /opt/de/cmdlink.exe | /ID=77 /FN=John /LN=Smith /BD=19800617 /Sex=M"_s}},
    {"DentalEyeWithoutProgramSetting",
     &LoadDentalEye,
     {},
     with([](PatientFields& p) { p.dob.clear(); }),
     {u"start cmdlink.exe | /ID=77 /FN=John /LN=Smith /BD= /Sex=M"_s}},
    {"SchickPadded",
     &LoadSchick,
     {{u"dicom_program"_s, u"/opt/cdr/"_s}, {u"dicom_idpad"_s, u"6"_s}},
     john(),
     {u"start /opt/cdr/cdrstart.exe | /LastName Smith /FirstName John /IDNumber 000077 "_s}},
    {"SchickPadShorterThanId",
     &LoadSchick,
     {{u"dicom_idpad"_s, u"1"_s}},
     john(),
     {u"start cdrstart.exe | /LastName Smith /FirstName John /IDNumber 77 "_s}},
    {"SchickPadZeroOrLess",
     &LoadSchick,
     {{u"dicom_idpad"_s, u"-4"_s}},
     john(),
     {u"start cdrstart.exe | /LastName Smith /FirstName John /IDNumber 77 "_s}},
    {"SchickPadEmpty",
     &LoadSchick,
     {{u"dicom_idpad"_s, u""_s}},
     john(),
     {u"start cdrstart.exe | /LastName Smith /FirstName John /IDNumber 77 "_s}},
    {"IDixel",
     &LoadIDixel,
     {{u"idixel_program"_s, u"/nowhere/iDixel"_s}},
     john(),
     {u"message ToiVIEW.exe not found in: /nowhere/iDixel/"_s,
      u"start /nowhere/iDixel/ToiVIEW.exe | C,000000000077,,,John Smith,1,19800617,"_s}},
    {"IDixelExeSettingAnyCase",
     &LoadIDixel,
     {{u"idixel_program"_s, u"/nowhere/ToiView.EXE"_s}},
     with([](PatientFields& p) { p.gender = u"F"_s; }),
     {u"message ToiView.EXE not found in: /nowhere/"_s,
      u"start /nowhere/ToiView.EXE | C,000000000077,,,John Smith,2,19800617,"_s}},
    {"IDixelEmptySettingUnknownSexNoBirthDate",
     &LoadIDixel,
     {},
     with([](PatientFields& p) {
         // U takes the same sex code 2 as F. Only M gives 1 in these cases.
         p.gender = u"U"_s;
         // The bridge treats -1 as no birth date: the expected line leaves the date field empty,
         // although yyyy() alone gives -1.
         p.dob = u"-1"_s;
     }),
     {u"message ToiVIEW.exe not found in: /"_s, u"start /ToiVIEW.exe | C,000000000077,,,John Smith,2,,"_s}},
    {"IDixelEmptyGenderLongId",
     &LoadIDixel,
     {{u"idixel_program"_s, u"/nowhere/"_s}},
     with([](PatientFields& p) {
         // An empty sex also gives code 2.
         p.gender.clear();
         // A thirteen-digit id is longer than the twelve-character zero pad, so it passes through
         // whole and is not cut.
         p.id = u"1234567890123"_s;
     }),
     {u"message ToiVIEW.exe not found in: /nowhere/"_s,
      u"start /nowhere/ToiVIEW.exe | C,1234567890123,,,John Smith,2,19800617,"_s}},
    {"Trophy",
     &LoadTrophy,
     {{u"trophy_program"_s, u"/opt/tw/"_s}, {u"trophy_images"_s, u"C:\\TW\\"_s}},
     john(),
     {u"start /opt/tw/tw.exe | -PC:\\TW\\77 -NJohn Smith"_s}},
    {"VixWin",
     &LoadVixWin,
     {{u"vixwin_program"_s, u"/opt/vw/"_s}, {u"vixwin_images"_s, u"/img/"_s}},
     john(),
     {u"start /opt/vw/vixwin.exe | -I 77 -N John^Smith -P /img/"_s}},
    {"MediaDent",
     &LoadMediaDent,
     {{u"mediadent_program"_s, u"/opt/md/"_s}, {u"mediadent_images"_s, u"/md/"_s}},
     john(),
     {u"start /opt/md/mediadent.exe | /PJohn Smith /F/md/77 /B17061980"_s}},
    {"MediaDentFolderWithoutDelimiterNoDob",
     &LoadMediaDent,
     {{u"mediadent_images"_s, u"/md"_s}},
     with([](PatientFields& p) { p.dob.clear(); }),
     {u"start mediadent.exe | /PJohn Smith /F/md/77 /B"_s}},
    {"ExaminePro",
     &LoadExaminePro,
     {{u"examinepro_program"_s, u"/opt/ex/"_s}, {u"examinepro_images"_s, u"/ex"_s}},
     john(),
     {u"start /opt/ex/expro.exe | /PJohn Smith /F/ex/77 /B17061980"_s}},
    {"MyRay",
     &LoadMyRay,
     {{u"myray_program"_s, u"/opt/mr/"_s}},
     john(),
     {u"start /opt/mr/NNTBridge.exe | /PATID 77 /name John /surname Smith /dateb 06,17,1980 /sex M"_s}},
    {"MyRayNoDob",
     &LoadMyRay,
     {},
     with([](PatientFields& p) { p.dob.clear(); }),
     {u"start NNTBridge.exe | /PATID 77 /name John /surname Smith /sex M"_s}},
    {"MyRayShortDob",
     &LoadMyRay,
     {},
     with([](PatientFields& p) { p.dob = u"198006"_s; }),
     {u"start NNTBridge.exe | /PATID 77 /name John /surname Smith /dateb 06,,1980 /sex M"_s}},
    {"Sopro",
     &LoadSopro,
     {{u"sopro_program"_s, u"/opt/so/"_s}},
     john(),
     {u"start /opt/so/SOPRO Imaging.exe | 77 \"Smith\" \"John\" \"17/06/1980\""_s}},
    {"SoproNoDob",
     &LoadSopro,
     {},
     with([](PatientFields& p) { p.dob.clear(); }),
     {u"start SOPRO Imaging.exe | 77 \"Smith\" \"John\""_s}},
    {"SoproShortDob",
     &LoadSopro,
     {},
     with([](PatientFields& p) { p.dob = u"19"_s; }),
     {u"start SOPRO Imaging.exe | 77 \"Smith\" \"John\" \"//19\""_s}},
    {"SoproNamesPassedUnchanged",
     &LoadSopro,
     {},
     with([](PatientFields& p) {
         // The quote and comma in the surname are not escaped: the expected line copies them as
         // they are inside the surrounding quotes.
         p.surname = u"O\"Neil, Jr"_s;
         // The space in the forenames stays inside one quoted field.
         p.forenames = u"Mary Ann"_s;
     }),
     {u"start SOPRO Imaging.exe | 77 \"O\"Neil, Jr\" \"Mary Ann\" \"17/06/1980\""_s}},
    {"Acteon",
     &LoadActeon,
     {{u"acteon_program"_s, u"/opt/ac/acteon"_s}},
     john(),
     {u"start /opt/ac/acteon | 77 \"Smith\" \"John\" \"19800617\""_s}},
    {"ActeonNoDobNoProgram",
     &LoadActeon,
     {},
     with([](PatientFields& p) { p.dob.clear(); }),
     {u"start  | 77 \"Smith\" \"John\""_s}},
    {"Romexis",
     &LoadRomexis,
     {{u"romexis_program"_s, u"/opt/rx/romexis"_s}},
     john(),
     {u"start /opt/rx/romexis | \"77\" \"Smith\" \"John\" \"19800617\""_s,
      u"memo /opt/rx/romexis \"77\" \"Smith\" \"John\" \"19800617\""_s}},
    {"RomexisNoDob",
     &LoadRomexis,
     {{u"romexis_program"_s, u"/opt/rx/romexis"_s}},
     with([](PatientFields& p) { p.dob.clear(); }),
     {u"start /opt/rx/romexis | \"77\" \"Smith\" \"John\""_s,
      u"memo /opt/rx/romexis \"77\" \"Smith\" \"John\""_s}},
    {"DrSuni",
     &LoadDrSuni,
     {{u"suni_program"_s, u"/opt/suni/"_s}},
     john(),
     {u"start /opt/suni/DrSuni.exe | /p\"Smith, John::::77::06-17-80::M\""_s,
      u"memo /opt/suni/DrSuni.exe /p\"Smith, John::::77::06-17-80::M\""_s}},
    {"DrSuniNoDob",
     &LoadDrSuni,
     {},
     with([](PatientFields& p) { p.dob.clear(); }),
     {u"start DrSuni.exe | /p\"Smith, John::::77::::M\""_s,
      u"memo DrSuni.exe /p\"Smith, John::::77::::M\""_s}},
    {"DTXStudio",
     &LoadDTXStudio,
     {{u"dtxstudio_program"_s, u"/opt/dtx/"_s}},
     john(),
     {u"start /opt/dtx/DTXSync.exe | -c \"UPDATE_CREATE\" -r \"77\" -f \"John\" -l \"Smith\" -b \"1980-06-17\" -g \"MALE\""_s}},
    {"DTXStudioPaddedFemale",
     &LoadDTXStudio,
     {{u"dtxstudio_idpad"_s, u"6"_s}},
     with([](PatientFields& p) { p.gender = u"F"_s; }),
     {u"start DTXSync.exe | -c \"UPDATE_CREATE\" -r \"000077\" -f \"John\" -l \"Smith\" -b \"1980-06-17\" -g \"FEMALE\""_s}},
    {"DTXStudioNoDobOtherGender",
     &LoadDTXStudio,
     {},
     with([](PatientFields& p) {
         // With no birth date the -b option is left out entirely, rather than given with an empty
         // value.
         p.dob.clear();
         // Any sex other than M or F, including the empty one in the next case, becomes OTHER.
         p.gender = u"X"_s;
     }),
     {u"start DTXSync.exe | -c \"UPDATE_CREATE\" -r \"77\" -f \"John\" -l \"Smith\" -g \"OTHER\""_s}},
    {"DTXStudioEmptyGender",
     &LoadDTXStudio,
     {},
     with([](PatientFields& p) { p.gender.clear(); }),
     {u"start DTXSync.exe | -c \"UPDATE_CREATE\" -r \"77\" -f \"John\" -l \"Smith\" -b \"1980-06-17\" -g \"OTHER\""_s}},
    {"DigoraSurnameFirst",
     &LoadDigora,
     {{u"digora_nameformat"_s, u"2"_s}},
     john(),
     {u"clipboard $$DFWIN$$ OPEN -n\"Smith, John\" -c\"77\" -r -a"_s}},
    {"DigoraForenameFirst",
     &LoadDigora,
     {{u"digora_nameformat"_s, u"0"_s}},
     john(),
     {u"clipboard $$DFWIN$$ OPEN -n\"John Smith\" -c\"77\" -r -a"_s}},
    {"DigoraWithTitle",
     &LoadDigora,
     {{u"digora_nameformat"_s, u"1"_s}},
     john(),
     {u"clipboard $$DFWIN$$ OPEN -n\"Mr John Smith\" -c\"77\" -r -a"_s}},
    {"DigoraNeverSaved", &LoadDigora, {}, john(), {u"clipboard $$DFWIN$$ OPEN -n\"\" -c\"77\" -r -a"_s}},
    {"ApexNRGHandsNothingOver", &LoadApexNRG, {{u"apexnrg_program"_s, u"/opt/apex/"_s}}, john(), {}},
};

// The generator turns each case's name into the test name, so names must stay unique and made of
// letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(CommandLineBridges, BridgeTextTest, ::testing::ValuesIn(kBridgeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineBridgesTest, PadLengthThatIsNotAWholeNumberStopsTheBridge) {
    // Both pad settings hold text that is not a whole number. Each bridge that reads one must
    // throw ConversionError instead of returning a plan.
    const platform::StoreKey settings(kSettingsKey,
                                      {{u"dicom_idpad"_s, u"six"_s}, {u"dtxstudio_idpad"_s, u"2.5"_s}});
    // try and catch rather than EXPECT_THROW, so that the message text can be checked as well.
    try {
        LoadSchick(john(), settings);
        FAIL() << "no conversion error";
    } catch (const platform::ConversionError& e) {
        EXPECT_EQ(e.message(), u"'six' is not a valid integer value"_s);
    }
    EXPECT_THROW(LoadDTXStudio(john(), settings), platform::ConversionError);
    // A length that would build an enormous text is refused rather than attempted.
    EXPECT_EQ(paddedId(u"77"_s, u"255"_s).size(), 255);
    // 255 is accepted and yields exactly that many characters. This test does not fix where the
    // limit lies between 255 and two billion.
    EXPECT_THROW(paddedId(u"77"_s, u"2000000000"_s), platform::ConversionError);
}

TEST(CommandLineBridgesTest, IDixelFindsAnExistingProgramQuietly) {
    QTemporaryDir dir;
    QFile program(dir.filePath(u"ToiVIEW.exe"_s));
    // An empty file is enough. With it present, the plan holds only the start step, with no
    // not-found message, unlike the table cases whose program folder does not exist.
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    // Stored without the trailing delimiter: the bridge adds it.
    const platform::StoreKey settings(kSettingsKey, {{u"idixel_program"_s, dir.path()}});
    EXPECT_EQ(
        describe(LoadIDixel(john(), settings)),
        QStringList{u"start "_s + dir.path() + u"/ToiVIEW.exe | C,000000000077,,,John Smith,1,19800617,"_s});
}

// Each part takes the characters at fixed positions of dob: year 0 to 3, month 4 and 5, day 6 and
// 7, and two-digit year 2 and 3. A position past the end gives an empty or shorter part, so seven
// digits leave a one-character day.
TEST(CommandLineBridgesTest, DatePartsTakeWhatLiesAtTheirPositions) {
    struct Case {
        QString dob, yyyy, mm, dd, yy;
    } cases[] = {
        {u"19800617"_s, u"1980"_s, u"06"_s, u"17"_s, u"80"_s},
        {u""_s, u""_s, u""_s, u""_s, u""_s},
        {u"1980"_s, u"1980"_s, u""_s, u""_s, u"80"_s},
        {u"1980061"_s, u"1980"_s, u"06"_s, u"1"_s, u"80"_s},
        {u"-1"_s, u"-1"_s, u""_s, u""_s, u""_s},
    };
    // The -1 case shows there is no validity check: yyyy() returns the whole two-character string,
    // and yy() is empty because the string has no third character.
    for (const Case& c : cases) {
        PatientFields patient;
        patient.dob = c.dob;
        EXPECT_EQ(patient.yyyy(), c.yyyy) << c.dob.toStdString();
        EXPECT_EQ(patient.mm(), c.mm) << c.dob.toStdString();
        EXPECT_EQ(patient.dd(), c.dd) << c.dob.toStdString();
        EXPECT_EQ(patient.yy(), c.yy) << c.dob.toStdString();
    }
}

// The table order is checked through the short keys joined into one line, so a moved, missing or
// extra row changes the text.
TEST(LauncherTableTest, HoldsTheTwentySixSystemsInTheLaunchersOrder) {
    QStringList keys;
    QStringList enables;
    for (const LauncherSystem& system : launcherSystems()) {
        // shortKey and enableSetting are UTF-16 character pointers, so they are converted to
        // QString for comparison.
        keys << QString::fromUtf16(system.shortKey);
        enables << QString::fromUtf16(system.enableSetting);
    }
    EXPECT_EQ(
        keys.join(u' '),
        u"dbswin dentaleye dexis integrator dicom digora scanora easydent idixel icatreg icatview trophy "
        u"vixwin "
        "mediadent examinepro apexnrg myray sopro romexis suni sirona dtxstudio acteon cliniview ezdenti owandy"_s);
    // Every row but the two irregular ones is its short key with "_enabled".
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // icatreg is the row checked here as irregular: its enable setting drops the end of its
        // key. Every other row must be its key plus _enabled.
        const QString expected = keys[i] == u"icatreg"_s ? u"icat_enabled"_s : keys[i] + u"_enabled"_s;
        EXPECT_EQ(enables[i], expected);
    }
    // Lookup returns the row, and its bridge is compared by function address.
    EXPECT_EQ(findLauncherSystem(u"dicom"_s)->bridge, &LoadSchick);
    EXPECT_EQ(findLauncherSystem(u"icatreg"_s)->bridge, &LoadICatRegistration);
    // Lookup is case-sensitive: a capitalised form of an existing key finds nothing.
    EXPECT_EQ(findLauncherSystem(u"Dexis"_s), nullptr);
    // Only the two bridges that read no settings run without the settings key.
    QStringList withoutKey;
    // Rows with needsSettings false are collected in table order, so the expected list below also
    // fixes their order.
    for (const LauncherSystem& system : launcherSystems())
        if (!system.needsSettings)
            withoutKey << QString::fromUtf16(system.shortKey);
    EXPECT_EQ(withoutKey, (QStringList{u"apexnrg"_s, u"owandy"_s}));
}

} // namespace
} // namespace clienttools
