// The stand-in reads multipart bodies and quoted-printable with code of its own; these bodies
// are written by hand, so that the client's encoder plays no part in what is checked.
#include "practice-sim/serverform.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(StandInQuotedPrintable, DecodesWhatAnEncoderMayWrite) {
    const struct {
        QByteArray encoded;
        QByteArray plain;
    } cases[] = {
        {"upload", "upload"},
        {"a=3Db", "a=b"},
        {"caf=C3=A9", "caf\xc3\xa9"},
        {"caf=c3=a9", "caf\xc3\xa9"}, // lower-case hex, which a lenient reader accepts
        {"end=20", "end "},
        {"one\r\ntwo", "one\r\ntwo"},
        {"one\ntwo", "one\r\ntwo"},
        {"soft=\r\nbreak", "softbreak"},
        {"soft= \t\r\nbreak", "softbreak"}, // blanks after the soft break came on the way
        {"blanks   \r\ndropped\t", "blanks\r\ndropped"},
        {"last line\r\n", "last line\r\n"},
        {QByteArray(75, 'x') + "=\r\n" + QByteArray(5, 'x'), QByteArray(80, 'x')},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeQuotedPrintable(c.encoded), c.plain) << c.encoded.toStdString();
}

TEST(StandInQuotedPrintable, RefusesWhatNoEncoderMayWrite) {
    for (const QByteArray& bad : {QByteArray("a=b"), QByteArray("x=4"), QByteArray("=G1"),
                                  QByteArray("caf\xc3\xa9"), QByteArray(77, 'x')})
        EXPECT_THROW(decodeQuotedPrintable(bad), std::runtime_error) << bad.toStdString();
}

TEST(StandInMultipart, DecodesQuotedPrintablePartsOnly) {
    static const char raw[] = "--XyZ\r\n"
                              "Content-Disposition: form-data; name=\"fileName\"\r\n"
                              "Content-Type: text/plain\r\n"
                              "Content-Transfer-Encoding: Quoted-Printable\r\n"
                              "\r\n"
                              "M=C3=BCller =3D 1=\r\n.png\r\n"
                              "--XyZ\r\n"
                              "Content-Disposition: form-data; name=\"Filedata\"; filename=\"page 1.png\"\r\n"
                              "Content-Type: image/png\r\n"
                              "Content-Transfer-Encoding: binary\r\n"
                              "\r\n"
                              "=3D\x00\r\n"
                              "--XyZ--\r\n";
    const QByteArray body(raw, sizeof raw - 1); // the file part holds a NUL
    const QList<ReceivedPart> parts = parseMultipart(body, "XyZ");
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(0).name, u"fileName");
    EXPECT_EQ(parts.at(0).content, "M\xc3\xbcller = 1.png");
    EXPECT_EQ(parts.at(1).fileName, u"page 1.png");
    EXPECT_EQ(parts.at(1).content, QByteArray("=3D\x00", 4));

    QByteArray malformed = body;
    malformed.replace("=3D 1", "= 1");
    EXPECT_THROW(parseMultipart(malformed, "XyZ"), std::runtime_error);
}
