#pragma once

#include "imaging/handoverplan.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <span>

namespace clienttools {

// One row of the launcher's systems table. The launcher's order is fixed here and differs
// from the start-up table of display names (app/systems.h).
struct LauncherSystem {
    const char16_t* enableSetting;
    const char16_t* shortKey;
    HandoverPlan (*bridge)(const PatientFields&, const platform::StoreKey&);
    // Bridges that read settings do nothing when the settings key is missing.
    bool needsSettings;
};

// The 26 systems in the order in which they are read, offered and loaded.
std::span<const LauncherSystem> launcherSystems();
// The row of a short key (exact match), or nullptr.
const LauncherSystem* findLauncherSystem(const QString& shortKey);

// The short keys of the systems whose enable setting is exactly "True", in the launcher's order.
QStringList enabledImagingSystems(const platform::StoreKey& settings);

// The patient of the action file: section "settings", with a non-empty value under the
// short key in section "imaging" replacing the id. A missing file gives empty fields.
PatientFields readPatientFields(const QString& actionFile, const QString& shortKey);

// Builds the system's hand-over: opens the settings key without creating it (for the
// bridges that need it) and runs the bridge; an empty plan when the key is missing.
HandoverPlan buildHandover(const LauncherSystem& system, const PatientFields& patient);

// Carries a plan out, step by step in order; a failing step raises and stops the rest.
// addMemoLine receives the memo lines (the window's memo on page "Config").
void carryOutHandover(const HandoverPlan& plan, const std::function<void(const QString&)>& addMemoLine);

// Shown by an images action when no system is enabled.
inline const QString kNoImagingSystem = QStringLiteral("No imaging system set");
// The texts the executor shows itself.
inline const QString kNoWindowFound = QStringLiteral("No Window Found");
// The link window lives on an X display; under Wayland, XWayland's.
inline const QString kNoXDisplay = QStringLiteral(
    "This hand-over needs an X display, and none can be used: DISPLAY is not set or does not "
    "answer. Under Wayland the desktop session provides one through XWayland (package xwayland).");

} // namespace clienttools
