/*
 * Tests of the settings text rules and the settings store. exactTest is true for "True" spelled
 * exactly, while truthReading turns any text into a bool or throws ConversionError naming the
 * text. The first read of a setting creates the settings key, so a later read-only open finds it,
 * and values written come back unchanged.
 */
#include "settings/settings.h"

#include "platform/error.h"

#include <gtest/gtest.h>

namespace clienttools {
using namespace Qt::StringLiterals;
namespace {

TEST(TruthTest, ExactTestAndTruthReading) {
    struct Case {
        const char* text;
        bool exact;
        // Example: "True " with a trailing blank throws, while "-2" and "0.5" read true and the
        // empty text reads false.
        int truth; // 0 false, 1 true, -1 conversion error
    };
    const Case cases[] = {
        {"True", true, 1},   {"true", false, 1},  {"TRUE", false, 1},   {"False", false, 0},
        {"false", false, 0}, {"", false, 0},      {"1", false, 1},      {"0", false, 0},
        {"-2", false, 1},    {"yes", false, -1},  {"True ", false, -1}, {"0.5", false, 1},
        {"0.0", false, 0},   {"-0.25", false, 1},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(exactTest(text), c.exact) << c.text;
        if (c.truth < 0) {
            try {
                truthReading(text);
                ADD_FAILURE() << c.text << " must not convert";
            } catch (const platform::ConversionError& e) {
                // The error message has to name the text that failed to convert.
                EXPECT_TRUE(e.message().contains(text)) << e.message().toStdString();
            }
        } else {
            EXPECT_EQ(truthReading(text), c.truth == 1) << c.text;
        }
    }
}

TEST(SettingsTest, FirstReadCreatesTheKeyAndValuesRoundTrip) {
    // No key yet: the read-only open finds nothing until the first ReadSetting creates it.
    EXPECT_FALSE(openSettingsKeyReadOnly().has_value());
    EXPECT_EQ(ReadSetting(setting::loggingEnabled), QString());
    EXPECT_TRUE(openSettingsKeyReadOnly().has_value());

    // Backslashes, runs of blanks, quotes and the empty text must all round-trip without change.
    for (const QString& value : {u"C:\\Program Files\\Dexis\\"_s, u"  two  blanks  "_s, u"say \"cheese\""_s,
                                 u"/opt/imaging/"_s, QString()}) {
        WriteSetting(settingName(u"dexis"_s, setting::programSuffix), value);
        EXPECT_EQ(ReadSetting(settingName(u"dexis"_s, setting::programSuffix)), value);
    }
}

} // namespace
} // namespace clienttools
