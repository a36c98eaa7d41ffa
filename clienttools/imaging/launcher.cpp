/*
 * Maps each imaging system to its enable setting, short key and bridge, and runs its hand-over.
 * The table's order sets the order in which enabledImagingSystems lists systems, and so the order
 * of buttons and of autoloading. readPatientFields takes the patient from the action file, and
 * buildHandover hands it to the system's bridge with the settings to get a plan. carryOutHandover
 * then performs that plan's steps one after another. The bridges only build plans; every outside
 * effect happens in carryOutHandover.
 */
#include "imaging/launcher.h"

#include "imaging/bridges.h"
#include "imaging/handoverfile.h"
#include "settings/settings.h"

#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "platform/error.h"
#include "platform/inifile.h"
#include "platform/shellopen.h"
#include "platform/windowtext.h"

#include <algorithm>
#include <array>

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

// iCat Registration is enabled by "icat_enabled" under the short key "icatreg"; Schick's
// short key is "dicom".
constexpr std::array<LauncherSystem, 26> kLauncherSystems{{
    {u"dbswin_enabled", u"dbswin", &LoadDBSWin, true},
    {u"dentaleye_enabled", u"dentaleye", &LoadDentalEye, true},
    {u"dexis_enabled", u"dexis", &LoadDexis, true},
    {u"integrator_enabled", u"integrator", &LoadIntegrator, true},
    {u"dicom_enabled", u"dicom", &LoadSchick, true},
    {u"digora_enabled", u"digora", &LoadDigora, true},
    {u"scanora_enabled", u"scanora", &LoadScanora, true},
    {u"easydent_enabled", u"easydent", &LoadEasyDent, true},
    {u"idixel_enabled", u"idixel", &LoadIDixel, true},
    {u"icat_enabled", u"icatreg", &LoadICatRegistration, true},
    {u"icatview_enabled", u"icatview", &LoadICatViewer, true},
    {u"trophy_enabled", u"trophy", &LoadTrophy, true},
    {u"vixwin_enabled", u"vixwin", &LoadVixWin, true},
    {u"mediadent_enabled", u"mediadent", &LoadMediaDent, true},
    {u"examinepro_enabled", u"examinepro", &LoadExaminePro, true},
    {u"apexnrg_enabled", u"apexnrg", &LoadApexNRG, false},
    {u"myray_enabled", u"myray", &LoadMyRay, true},
    {u"sopro_enabled", u"sopro", &LoadSopro, true},
    {u"romexis_enabled", u"romexis", &LoadRomexis, true},
    {u"suni_enabled", u"suni", &LoadDrSuni, true},
    {u"sirona_enabled", u"sirona", &LoadSidexis, true},
    {u"dtxstudio_enabled", u"dtxstudio", &LoadDTXStudio, true},
    {u"acteon_enabled", u"acteon", &LoadActeon, true},
    {u"cliniview_enabled", u"cliniview", &LoadCliniview, true},
    {u"ezdenti_enabled", u"ezdenti", &LoadEzDenti, true},
    {u"owandy_enabled", u"owandy", &LoadOwandy, false},
}};

const QString kSettingsSection = u"settings"_s;
const QString kImagingSection = u"imaging"_s;

} // namespace

std::span<const LauncherSystem> launcherSystems() {
    return kLauncherSystems;
}

// A linear search by exact short key; an empty or unknown key gives nullptr.
const LauncherSystem* findLauncherSystem(const QString& shortKey) {
    const auto row =
        std::find_if(kLauncherSystems.begin(), kLauncherSystems.end(),
                     [&](const LauncherSystem& s) { return shortKey == QStringView(s.shortKey); });
    return row == kLauncherSystems.end() ? nullptr : &*row;
}

QStringList enabledImagingSystems(const platform::StoreKey& settings) {
    QStringList enabled;
    for (const LauncherSystem& system : kLauncherSystems) {
        // The table order is kept, so enabled systems come out in the order the table lists them.
        if (exactTest(settings.readString(QString::fromUtf16(system.enableSetting))))
            enabled.append(QString::fromUtf16(system.shortKey));
    }
    return enabled;
}

PatientFields readPatientFields(const QString& actionFile, const QString& shortKey) {
    const platform::IniFile ini(actionFile);
    // The initializers follow PatientFields' member order: id, forenames, surname, dob, gender,
    // title.
    PatientFields patient{
        ini.readString(kSettingsSection, u"patient_id"_s), ini.readString(kSettingsSection, u"forenames"_s),
        ini.readString(kSettingsSection, u"surname"_s),    ini.readString(kSettingsSection, u"dob"_s),
        ini.readString(kSettingsSection, u"gender"_s),     ini.readString(kSettingsSection, u"title"_s),
    };
    // An entry in the imaging section under the system's short key overrides the patient id for
    // that system only. Example: dexis=4711 there gives id 4711 to dexis, while other systems keep
    // patient_id.
    const QString systemId = shortKey.isEmpty() ? QString() : ini.readString(kImagingSection, shortKey);
    if (!systemId.isEmpty())
        patient.id = systemId;
    return patient;
}

HandoverPlan buildHandover(const LauncherSystem& system, const PatientFields& patient) {
    // A system that needs no settings gets a key built directly instead of opened, so it runs even
    // without the settings store; any other system gets an empty plan when the key cannot be
    // opened.
    if (!system.needsSettings)
        return system.bridge(patient, platform::StoreKey(kSettingsKey, {}));
    const auto settings = openSettingsKeyReadOnly();
    if (!settings)
        return {};
    return system.bridge(patient, *settings);
}

void carryOutHandover(const HandoverPlan& plan, const std::function<void(const QString&)>& addMemoLine) {
    // Steps run strictly in order. An IoError thrown by writeFile leaves the loop, so the steps
    // after a failed write never run.
    for (const HandoverStep& each : plan) {
        std::visit(
            [&](const auto& s) {
                using Step = std::decay_t<decltype(s)>;
                // if constexpr picks one branch per step type at compile time, so each alternative
                // of the variant has exactly one handler.
                if constexpr (std::is_same_v<Step, step::WriteFile>) {
                    handover::writeFile(s.path, s.bytes);
                } else if constexpr (std::is_same_v<Step, step::ShowMessage>) {
                    platform::dialogs().showMessage(s.text);
                } else if constexpr (std::is_same_v<Step, step::StartProgram>) {
                    platform::shellOpen().open(s.file, s.parameters, s.showNormal);
                } else if constexpr (std::is_same_v<Step, step::SetClipboard>) {
                    // setText returns a problem text only when the clipboard could not take the
                    // text.
                    if (const auto problem = platform::clipboard().setText(s.text))
                        platform::dialogs().showMessage(*problem);
                } else if constexpr (std::is_same_v<Step, step::AddMemoLine>) {
                    // With an empty callback, memo lines are dropped and the other steps still
                    // run.
                    if (addMemoLine)
                        addMemoLine(s.line);
                } else if constexpr (std::is_same_v<Step, step::SetWindowText>) {
                    switch (platform::windowText().setWindowTextByClass(s.windowClass, s.text)) {
                    case platform::WindowTextResult::Named:
                        break;
                    case platform::WindowTextResult::NoWindow:
                        platform::dialogs().showMessage(kNoWindowFound);
                        break;
                    case platform::WindowTextResult::NoDisplay:
                        platform::dialogs().showMessage(kNoXDisplay);
                        break;
                    }
                }
            },
            each);
    }
}

} // namespace clienttools
