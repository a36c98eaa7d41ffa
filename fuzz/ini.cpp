// The ini reader on any bytes: every key it lists is found again by name, in any letter case.
#include "fuzzcheck.h"

#include "platform/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const platform::IniFile ini = platform::IniFile::fromBytes(fuzz::bytes(data, size));
    const QString missing = QStringLiteral("\x01missing");
    for (const QString& section : ini.sections()) {
        for (const QString& key : ini.keys(section)) {
            const QString value = ini.readString(section, key, missing);
            FUZZ_CHECK(value != missing);
            const QString upperSection = section.toUpper();
            const QString lowerKey = key.toLower();
            // Case mappings that change a name's length (German sharp s) are outside the rule.
            if (upperSection.compare(section, Qt::CaseInsensitive) == 0 &&
                lowerKey.compare(key, Qt::CaseInsensitive) == 0)
                FUZZ_CHECK(ini.readString(upperSection, lowerKey, missing) == value);
        }
    }
    return 0;
}
