#include "serverpages.h"

#include "platform/inifile.h"

#include <gtest/gtest.h>

// Found by the image list fuzzer: a damaged count made the stand-in's writer build a list of
// that many entries (two thousand million) before answering an upload.
TEST(ImageList, CountPastTheLinesPresentIsHeldToThem) {
    const QByteArray list =
        imageListWithInternal("[internal]\ncount=2000000000\n0=a.png\n", QStringLiteral("b.png"));
    const auto ini = platform::IniFile::fromBytes(list);
    // The section has two lines (count and 0), so at most two entries come from it.
    EXPECT_EQ(ini.readString(QStringLiteral("internal"), QStringLiteral("count")), u"3");
    EXPECT_EQ(ini.readString(QStringLiteral("internal"), QStringLiteral("0")), u"a.png");
    EXPECT_EQ(ini.readString(QStringLiteral("internal"), QStringLiteral("2")), u"b.png");
    EXPECT_LT(list.size(), 200);
}
