/*
 * Declares the bridge entry points, one per imaging system. Each takes the patient's fields and
 * the settings key and returns a HandoverPlan. They are grouped by how the hand-over reaches the
 * imaging program and by the source file that defines them: command line and clipboard, hand-over
 * files, a mailbox file and a link window. There are 26 declarations, as many as the entries of
 * kImagingSystems, but they are not in table order. Their names follow the table's long names, not
 * its short keys.
 */
#pragma once

#include "imaging/handoverplan.h"

namespace clienttools {

// One bridge per imaging system; each builds its hand-over plan (see handoverplan.h).
// Command line and clipboard (cmdlinebridges.cpp).
HandoverPlan LoadDentalEye(const PatientFields& patient, const platform::StoreKey& settings);
// LoadSchick goes with the short key dicom, and LoadSidexis below goes with sirona; keys and
// function names differ for these two.
HandoverPlan LoadSchick(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadDigora(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadIDixel(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadTrophy(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadVixWin(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadMediaDent(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadExaminePro(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadMyRay(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadSopro(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadRomexis(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadDrSuni(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadDTXStudio(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadActeon(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadApexNRG(const PatientFields& patient, const platform::StoreKey& settings);

// Hand-over files (filebridges.cpp).
HandoverPlan LoadScanora(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadCliniview(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadICatRegistration(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadICatViewer(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadDexis(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadIntegrator(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadDBSWin(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadEasyDent(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadEzDenti(const PatientFields& patient, const platform::StoreKey& settings);

// The mailbox file (sidexis.cpp) and the link window (windowmessage.cpp).
HandoverPlan LoadSidexis(const PatientFields& patient, const platform::StoreKey& settings);
HandoverPlan LoadOwandy(const PatientFields& patient, const platform::StoreKey& settings);

} // namespace clienttools
