/*
 * Checks both directions of the Windows-1252 conversion. toWindows1252 must give each character
 * the code page holds as its own byte and replace any other character with a plain letter or '?'.
 * fromWindows1252 must turn every one of the 256 bytes into exactly one character.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePageTest, EncodesWhatTheCodePageHoldsAndTransliteratesTheRest) {
    struct Case {
        QString text;
        QByteArray expected;
    };
    const Case cases[] = {
        {QStringLiteral("John Smith"), "John Smith"},
        {QStringLiteral("Zoë €"), "Zo\xEB \x80"},
        {QStringLiteral("Łukasz"), "Lukasz"},
        {QStringLiteral("日本"), "??"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::toWindows1252(c.text), c.expected) << c.text.toStdString();
}

TEST(CodePageTest, DecodesTheWholeCodePage) {
    EXPECT_EQ(platform::fromWindows1252("\x80\x8A\x9F\xE9"), QStringLiteral("€ŠŸé"));
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        const QString decoded = platform::fromWindows1252(byte);
        ASSERT_EQ(decoded.size(), 1);
        // Only bytes outside 0x80–0x9F are re-encoded, plus those inside that range that decode
        // above U+00FF, as 0x80 does to €. A byte in that range that decodes below U+0100 is not
        // required to come back unchanged.
        if (decoded.at(0).unicode() >= 0x100 || b < 0x80 || b > 0x9F) { // assigned positions round-trip
            EXPECT_EQ(platform::toWindows1252(decoded), byte) << b;
        }
    }
}

} // namespace
