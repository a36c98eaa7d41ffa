#pragma once

#include "imaging/handoverplan.h"

#include <QString>

namespace clienttools {

// The derived values of the command-line bridges (bridges.h holds the bridges).

// id with leading zeros up to the pad length; an empty setting, a length of 0 or less or one
// not greater than the id's leaves it unchanged. A setting that is not a whole number, or a
// length above 255, raises a ConversionError.
QString paddedId(const QString& id, const QString& padSetting);
// id with leading zeros up to 12 characters; longer ids unchanged.
QString twelveDigitId(const QString& id);
// The images folder, the path delimiter unless it ends with one, the id.
QString imagesPath(const QString& imagesFolder, const QString& id);
// The full path of the program when the setting has the extension ".exe" (any case), else
// the folder it names with "ToiVIEW.exe" in it.
QString iDixelProgramFile(const QString& programSetting);
// The patient's name in Digora's chosen format ("0", "1", "2"); empty for anything else.
QString digoraName(const QString& nameFormat, const PatientFields& patient);

} // namespace clienttools
