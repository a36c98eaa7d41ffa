// The Windows command-line split on any text, and on texts made from any list of arguments by
// the usual quoting: the split gives the arguments back unchanged.
#include "fuzzcheck.h"

#include "platform/shellopen.h"

namespace {

// The quoting a Windows program uses to pass one argument: quotes around it when it is empty
// or holds a blank, tab or quote; backslashes doubled before a quote and before the closing one.
QString quoteArgument(const QString& argument) {
    if (!argument.isEmpty() && !argument.contains(u' ') && !argument.contains(u'\t') &&
        !argument.contains(u'"'))
        return argument;
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            quoted += QString(backslashes * 2 + 1, u'\\') + c;
        } else {
            quoted += QString(backslashes, u'\\') + c;
        }
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, u'\\') + u'"';
    return quoted;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const QStringList split = platform::splitWindowsCommandLine(text);
    FUZZ_CHECK(split.size() <= text.size());
    qsizetype kept = 0;
    for (const QString& argument : split)
        kept += argument.size();
    FUZZ_CHECK(kept <= text.size());

    // The same text read as a list of arguments separated by NUL characters.
    const QStringList arguments = text.split(QChar(0));
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted.append(quoteArgument(argument));
    FUZZ_CHECK(platform::splitWindowsCommandLine(quoted.join(u' ')) == arguments);
    return 0;
}
