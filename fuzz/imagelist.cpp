// Image list files (imglist.txt) on any bytes: the stand-in's writer adds one internal image to
// whatever list it finds; the list read back has it last, and the file stays in proportion.
#include "fuzzcheck.h"

#include "platform/inifile.h"
#include "serverpages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QByteArray list = imageListWithInternal(input, QStringLiteral("added.png"));
    FUZZ_CHECK(list.size() <= 8 * input.size() + 256);
    const platform::IniFile written = platform::IniFile::fromBytes(list);
    const QString internal = QStringLiteral("internal");
    const int count = written.readString(internal, QStringLiteral("count")).toInt();
    FUZZ_CHECK(count >= 1);
    FUZZ_CHECK(written.readString(internal, QString::number(count - 1)) == u"added.png");
    return 0;
}
