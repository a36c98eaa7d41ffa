/*
 * Reads and writes values of the per-user settings key, and turns stored text into on or off,
 * either strictly or leniently.
 */
#include "settings/settings.h"

#include "platform/error.h"

namespace clienttools {

QString ReadSetting(const QString& name) {
    // Unlike openSettingsKeyReadOnly, this passes true, so reading a value can create the settings
    // key.
    const auto key = platform::userStore().openKey(kSettingsKey, true);
    return key ? key->readString(name) : QString();
}

void WriteSetting(const QString& name, const QString& value) {
    platform::userStore().writeString(kSettingsKey, name, value);
}

std::optional<platform::StoreKey> openSettingsKeyReadOnly() {
    return platform::userStore().openKey(kSettingsKey, false);
}

bool exactTest(const QString& text) {
    // Case counts here, so "true" and " True" are both off.
    return text == QLatin1String("True");
}

bool truthReading(const QString& text) {
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.isEmpty() || text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    // Words are compared untrimmed but numbers are trimmed: " 2 " is true and " 0 " false, while "
    // True " and a blank "   " raise.
    const double number = text.trimmed().toDouble(&isNumber);
    if (isNumber)
        return number != 0;
    throw platform::ConversionError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

} // namespace clienttools
