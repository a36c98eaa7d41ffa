// Sidexis reads the patient from its mailbox file: three length-framed records, then the
// program is started.
#include "imaging/bridges.h"
#include "imaging/handoverfile.h"
#include "settings/settings.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/folders.h"

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;
using handover::ansiText;

// The length field counts the whole line: itself (two bytes), the body and CR LF.
constexpr qsizetype kFrameBytes = 4;
// The field is a 16-bit count, low byte first; for lines up to 255 bytes its high byte is the
// zero byte that follows the length.
constexpr qsizetype kLongestLine = 0xFFFF;

QByteArray framedLine(const QByteArray& body) {
    const qsizetype length = body.size() + kFrameBytes;
    if (length > kLongestLine)
        throw platform::Error(
            u"The patient's details are too long for the Sidexis mailbox file (%1 bytes in one record, at most %2)."_s
                .arg(length)
                .arg(kLongestLine));
    QByteArray line;
    line.reserve(length);
    line += char(length & 0xFF);
    line += char((length >> 8) & 0xFF);
    line += body;
    line += "\r\n";
    return line;
}

// A record body: the items separated by zero bytes, then the record's closing zero bytes.
QByteArray body(std::initializer_list<QByteArray> items, qsizetype closingZeros) {
    QByteArray bytes;
    bool first = true;
    for (const QByteArray& item : items) {
        if (!first)
            bytes += '\0';
        bytes += item;
        first = false;
    }
    return bytes + QByteArray(closingZeros, '\0');
}

} // namespace

namespace handover {

QByteArray sidexisMailbox(const PatientFields& patient, const QString& computerName, const QDateTime& today,
                          const QDateTime& time) {
    const QByteArray surname = ansiText(patient.surname);
    const QByteArray forenames = ansiText(patient.forenames);
    const QByteArray birthday = ansiText(patient.dd() + u'.' + patient.mm() + u'.' + patient.yyyy());
    const QByteArray sex = patient.gender == u"F"_s ? "F" : "M";
    return framedLine(body({"U", surname, forenames, birthday}, 5)) +
           framedLine(body({"N", surname, forenames, birthday, ansiText(patient.id), sex}, 4)) +
           // An empty item stands between the date of birth and the computer name.
           framedLine(body({"A",
                            surname,
                            forenames,
                            birthday,
                            {},
                            ansiText(computerName),
                            today.toString(u"dd.MM.yyyy"_s).toLatin1(),
                            time.toString(u"HH.mm.ss"_s).toLatin1()},
                           4));
}

} // namespace handover

HandoverPlan LoadSidexis(const PatientFields& patient, const platform::StoreKey& settings) {
    QString program = settings.readString(settingName(u"sirona"_s, setting::programSuffix));
    if (!program.contains(u".exe"_s))
        program += u"sidexis.exe"_s;
    QString mailbox = settings.readString(settingName(u"sirona"_s, setting::imagesSuffix));
    if (!mailbox.contains(u".sdx"_s))
        mailbox += u"sidexis.sdx"_s;
    const QString computer = platform::computerName();
    // Today and the time are two readings of the clock, in this order.
    const QDateTime today = platform::clock().now();
    const QDateTime time = platform::clock().now();
    return {step::WriteFile{mailbox, handover::sidexisMailbox(patient, computer, today, time)},
            step::StartProgram{program, {}}};
}

} // namespace clienttools
