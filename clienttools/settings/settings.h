#pragma once

#include "platform/userstore.h"

#include <QString>

#include <optional>

namespace clienttools {

// The settings key of the per-user store.
inline const QString kSettingsKey = QStringLiteral("Software\\Orivex");

// Every value name of the settings key. Per-system values are the system's prefix and a
// suffix, built by settingName().
namespace setting {
inline const QString apptcardPrinter = QStringLiteral("apptcard_printer");
inline const QString receiptPrinter = QStringLiteral("receipt_printer");
inline const QString apptType = QStringLiteral("appt_type");
inline const QString receiptType = QStringLiteral("receipt_type");
inline const QString serverIp = QStringLiteral("server_ip");
inline const QString serverSsl = QStringLiteral("server_ssl");
inline const QString loggingEnabled = QStringLiteral("logging_enabled");
inline const QString imagingAutoload = QStringLiteral("imaging_autoload");
inline const QString wordLocation = QStringLiteral("word_location");
inline const QString docsLocation = QStringLiteral("docs_location");
inline const QString dbswinNoid = QStringLiteral("dbswin_noid");
inline const QString dicomIdpad = QStringLiteral("dicom_idpad");
inline const QString idixelIdpad = QStringLiteral("idixel_idpad");
inline const QString dtxstudioIdpad = QStringLiteral("dtxstudio_idpad");
inline const QString digoraNameformat = QStringLiteral("digora_nameformat");

inline const QString enabledSuffix = QStringLiteral("_enabled");
inline const QString programSuffix = QStringLiteral("_program");
inline const QString imagesSuffix = QStringLiteral("_images");
} // namespace setting

// prefix "_" property, e.g. settingName(u"sirona", setting::programSuffix) is "sirona_program".
inline QString settingName(const QString& prefix, const QString& suffix) {
    return prefix + suffix;
}

// Reads one value, creating the key when it is missing; empty when the value or the key is
// missing or the key cannot be made. A damaged store or a value that is not text raises.
QString ReadSetting(const QString& name);
// Writes one value, creating the key; a refused write raises an error naming the value.
void WriteSetting(const QString& name, const QString& value);
// Opens the key without creating it, for readers that read several values in one opening.
std::optional<platform::StoreKey> openSettingsKeyReadOnly();

// The exact test: on only when the text is exactly "True".
bool exactTest(const QString& text);
// The truth reading: "True"/"False" in any case, a number (non-zero is true), the empty
// text as false; any other text raises a ConversionError naming it.
bool truthReading(const QString& text);
// The text a check box writes.
inline QString truthText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

} // namespace clienttools
