/*
 * Tests the certificate trust rules. Fingerprints are written as colon-separated upper-case hex
 * pairs and read back from several spellings, and pin files are read line by line with damaged
 * lines reported. decideTrust is then checked case by case against a fixed pin list. The
 * TlsTrustPolicy fixture drives confirmCertificate end to end: the sandbox supplies the machine
 * and user pin files and the settings, and the script supplies answers and records each question
 * asked. refusal() turns a thrown TlsTrustError into its message, so an empty string means the
 * certificate was accepted; tests that expect a question call setTrustPromptsAllowed(true) first.
 */
#include "platform/tlstrust.h"

#include "platform/dialogs.h"

#include "testenv.h"
#include "trustanswers.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using platform::PinSource;
using platform::Trust;

// Returns count consecutive byte values starting at first, e.g. bytes(0xa0) is A0 A1 … BF. The
// default of 32 bytes is the size of a SHA-256 digest, so every fingerprint here has 64 hex
// digits.
QByteArray bytes(int first, int count = 32) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += static_cast<char>(first + i);
    return out;
}

TEST(TlsTrust, FingerprintsAreWrittenAndReadAsPeopleCompareThem) {
    // 32 bytes format as 32 upper-case pairs joined by 31 colons, 95 characters in all.
    EXPECT_EQ(platform::formatFingerprint(bytes(0)),
              QStringLiteral("00:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F:"
                             "10:11:12:13:14:15:16:17:18:19:1A:1B:1C:1D:1E:1F"));
    // colons is the reference spelling of A0..BF, and bare holds the same 64 digits without
    // separators; the cases below vary both.
    const QString colons = platform::formatFingerprint(bytes(0xa0));
    const QString bare = QString(colons).remove(u':');
    // Upper or lower case, no colons and surrounding whitespace are all accepted. colons.left(94)
    // plus G replaces the last digit, and colons.mid(3) plus A0 moves the first pair to the end
    // without its colon. colons.left(2) plus colons.mid(3) drops only the first colon, which is
    // refused even though bare digits alone are read.
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {colons, true},
        {colons.toLower(), true},
        {bare, true},
        {u"  "_qs + bare + u"\t"_qs, true},
        {bare.left(63), false},             // a digit short
        {bare + u"0"_qs, false},            // one too many
        {colons.left(94) + u"G"_qs, false}, // not hexadecimal
        {colons.mid(3) + u"A0"_qs, false},  // a pair without its colon
        {colons.left(2) + colons.mid(3), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = platform::parseFingerprint(c.text);
        // The fatal assert stops at the first case whose validity is wrong, so *parsed below is
        // only read when a value exists.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*parsed, bytes(0xa0));
        }
    }
}

// Good lines of every form are read; each damaged one is skipped and named with its line.
TEST(TlsTrust, PinsFileSkipsAndNamesDamagedLines) {
    // a is upper case with colons and b is lower case without them, so both spellings are read
    // from a file.
    const QByteArray a = platform::formatFingerprint(bytes(1)).toLatin1();
    const QByteArray b = platform::formatFingerprint(bytes(2)).remove(u':').toLower().toLatin1();
    // A comment line and a blank line come first, and CR LF endings are mixed with LF. The three
    // good lines that follow cover a named host, an IPv4 host with a tab separator and a bracketed
    // IPv6 host.
    QByteArray text = "# practice server\r\n"
                      "\n";
    text += "Practice.LAN:8443 " + a + "\r\n";
    text += "192.168.1.10:443\t" + b + "\n";
    text += "[FE80::1]:443 " + a + "\n";
    text += "practice.lan " + a + "\n";              // 6: no port
    text += "practice.lan:0 " + a + "\n";            // 7: port out of range
    text += "practice.lan:70000 " + a + "\n";        // 8
    text += "practice.lan:443 12:34\n";              // 9: short fingerprint
    text += "practice.lan:443 " + a + " extra\n";    // 10: three words
    text += "fe80::1:443 " + a + "\n";               // 11: IPv6 without brackets
    // The explicit size keeps every byte of the literal, including those after its zero byte, so
    // the line is not valid text.
    text += QByteArray("\xff\xfe\x00garbage\n", 11); // 12
    // The last line has no line ending and is still parsed and reported.
    text += ":443 " + a;                             // 13: no host, no line end
    // The file name is carried into every problem, and the source into every pin.
    const platform::Pins pins = platform::parsePins(text, u"/etc/orivex/pins"_qs, PinSource::Machine);
    ASSERT_EQ(pins.pins.size(), 3);
    // Host names are lower-cased, and an IPv6 host loses its brackets and is lower-cased too.
    EXPECT_EQ(pins.pins[0].host, u"practice.lan"_qs);
    EXPECT_EQ(pins.pins[0].port, 8443);
    EXPECT_EQ(pins.pins[0].sha256, bytes(1));
    EXPECT_EQ(pins.pins[1].host, u"192.168.1.10"_qs);
    EXPECT_EQ(pins.pins[1].sha256, bytes(2));
    EXPECT_EQ(pins.pins[2].host, u"fe80::1"_qs);
    EXPECT_EQ(pins.pins[2].source, PinSource::Machine);
    QStringList lines;
    for (const QString& problem : pins.problems) {
        EXPECT_TRUE(problem.startsWith(u"/etc/orivex/pins line "_qs)) << problem.toStdString();
        // A problem reads as the file name, the word line, the number and a colon. The third
        // space-separated word is therefore e.g. "6:", and chopping its last character leaves 6.
        lines << problem.section(u' ', 2, 2).chopped(1);
    }
    EXPECT_EQ(lines,
              (QStringList{u"6"_qs, u"7"_qs, u"8"_qs, u"9"_qs, u"10"_qs, u"11"_qs, u"12"_qs, u"13"_qs}));
    // pinLine writes the form the file reads: the IPv6 host lower-cased inside brackets, a colon
    // and the port, then the fingerprint.
    EXPECT_EQ(platform::pinLine(u"FE80::1"_qs, 443, QString::fromLatin1(a)),
              u"[fe80::1]:443 "_qs + QString::fromLatin1(a));
}

TEST(TlsTrust, DecisionTable) {
    // bytes(1) ends with 0x20, and XOR with 1 makes it 0x21, so the near pin differs from
    // certificate 1 only in its last byte.
    QByteArray lastByteOff = bytes(1);
    lastByteOff[31] = static_cast<char>(lastByteOff[31] ^ 1);
    // Each pin is host, port, fingerprint and the file it came from.
    const QList<platform::Pin> pins{
        {u"practice.lan"_qs, 443, bytes(1), PinSource::Machine},
        {u"practice.lan"_qs, 443, bytes(2), PinSource::Machine}, // the renewed certificate beside the old
        {u"practice.lan"_qs, 443, bytes(2), PinSource::User},    // the same as the machine's: redundant
        {u"backup.lan"_qs, 443, bytes(3), PinSource::User},
        {u"backup.lan"_qs, 8443, bytes(4), PinSource::Machine},
        {u"renewed.lan"_qs, 443, bytes(5), PinSource::Machine}, // the IT person pinned the real one
        {u"renewed.lan"_qs, 443, bytes(6), PinSource::User},    // a user once said Yes to another
        {u"near.lan"_qs, 443, lastByteOff, PinSource::Machine},
    };
    // certificate is the argument given to bytes(). pinnedShown counts the pinned fingerprints
    // reported for the address, and voided counts the user pins set aside. For practice.lan:443
    // three pins hold only two distinct fingerprints, so a mismatch there shows 2.
    const struct {
        bool system;
        const char16_t* host;
        int port;
        int certificate;
        Trust trust;
        int pinnedShown;
        int voided = 0;
        bool madeForHost = true;
    } cases[] = {
        {true, u"nowhere.lan", 443, 9, Trust::System, 0},
        {true, u"practice.lan", 443, 9, Trust::System, 0}, // the system's trust comes first
        {false, u"practice.lan", 443, 1, Trust::PinnedMachine, 0},
        {false, u"PRACTICE.lan", 443, 2, Trust::PinnedMachine, 0},
        {false, u"backup.lan", 443, 3, Trust::PinnedUser, 0},
        {false, u"practice.lan", 443, 3, Trust::Mismatch, 2},
        {false, u"backup.lan", 8443, 3, Trust::Mismatch, 1}, // pins are per port
        {false, u"practice.lan", 8443, 1, Trust::Unknown, 0},
        {false, u"other.lan", 443, 1, Trust::Unknown, 0},
        // The machine's pins of an address leave the user's none: an unattended run too.
        {false, u"renewed.lan", 443, 6, Trust::Mismatch, 1, 1},
        {false, u"renewed.lan", 443, 5, Trust::PinnedMachine, 0, 1},
        // Every byte counts, the last one too.
        {false, u"near.lan", 443, 1, Trust::Mismatch, 1},
        // A certificate made for another name: a machine pin takes it, a user's pin does not.
        {false, u"practice.lan", 443, 1, Trust::PinnedMachine, 0, 0, false},
        {false, u"backup.lan", 443, 3, Trust::Unknown, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.host).toStdString() + ":" + std::to_string(c.port) + " " +
                     std::to_string(c.certificate));
        const auto decision = platform::decideTrust(c.system, c.madeForHost, QString::fromUtf16(c.host),
                                                    c.port, bytes(c.certificate), pins);
        EXPECT_EQ(decision.trust, c.trust);
        EXPECT_EQ(decision.pinnedFingerprints.size(), c.pinnedShown);
        EXPECT_EQ(decision.voidedUserPins.size(), c.voided);
    }
}

TEST(TlsTrust, NamesAndDatesOfACertificate) {
    platform::ServerCertificate certificate;
    // A wildcard covers exactly one label, so a.branch.lan matches while branch.lan and
    // a.b.branch.lan do not. Names compare without regard to case, and address names compare as
    // addresses, so [fe80::0:1] matches FE80::1. No name matches by prefix or suffix alone.
    certificate.names = {u"Practice.LAN"_qs, u"*.branch.lan"_qs, u"192.168.1.10"_qs, u"FE80::1"_qs};
    const struct {
        const char16_t* host;
        bool named;
    } hosts[] = {
        {u"practice.lan", true},   {u"PRACTICE.lan", true},    {u"a.branch.lan", true},
        {u"branch.lan", false},    {u"a.b.branch.lan", false}, {u"192.168.1.10", true},
        {u"[fe80::0:1]", true},    {u"192.168.1.1", false},    {u"practice.lan.evil", false},
        {u"xpractice.lan", false},
    };
    for (const auto& h : hosts) {
        SCOPED_TRACE(QString::fromUtf16(h.host).toStdString());
        EXPECT_EQ(platform::namesHost(certificate, QString::fromUtf16(h.host)), h.named);
    }
    // A fixed time makes the messages exact. They give the date and minute in UTC: one day before
    // now in the expired case and two days after now in the not-yet-valid case.
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    certificate.validFrom = now.addYears(-1);
    certificate.validTo = now.addDays(1);
    // Within the validity range datesProblem returns an empty string.
    EXPECT_EQ(platform::datesProblem(certificate, now), QString());
    certificate.validTo = now.addDays(-1);
    EXPECT_EQ(platform::datesProblem(certificate, now), u"expired on 2026-05-31 12:00 UTC"_qs);
    certificate.validFrom = now.addDays(2);
    certificate.validTo = now.addYears(1);
    EXPECT_EQ(platform::datesProblem(certificate, now), u"not valid before 2026-06-03 12:00 UTC"_qs);
}

// The policy for a certificate the system refused, with the files and the question.
class TlsTrustPolicy : public ::testing::Test {
protected:
    // Every test starts from a certificate that names practice.lan and is within its dates, so
    // only the pins, the prompt setting and the answers decide the outcome. The raw digest and the
    // formatted fingerprint are derived from the same bytes, so they agree.
    void SetUp() override {
        certificate.sha256 = bytes(7);
        certificate.fingerprint = platform::formatFingerprint(certificate.sha256);
        certificate.subject = u"practice.lan"_qs;
        certificate.names = {u"practice.lan"_qs};
        certificate.validFrom = QDateTime::currentDateTimeUtc().addYears(-1);
        certificate.validTo = QDateTime::currentDateTimeUtc().addYears(1);
    }
    void answer(const QStringList& answers) { script.answer(answers); }
    QStringList asked() const { return script.asked(); }
    // An accepted certificate returns normally, so an empty result means trusted; any other
    // exception type passes through and fails the test.
    QString refusal() {
        try {
            platform::confirmCertificate(u"practice.lan"_qs, 8443, certificate);
        } catch (const platform::TlsTrustError& error) {
            return error.message();
        }
        return {};
    }

    // The fixture is constructed afresh for each test. sandbox gives the machine directory and the
    // user pin file; script queues answers and records each question put to the person.
    testenv::TrustSandbox sandbox;
    testenv::TrustAnswers script;
    platform::ServerCertificate certificate;
};

TEST_F(TlsTrustPolicy, UnattendedRunNeverAsksAndSaysHowToPin) {
    // The Yes is queued only to show that it goes unused: without prompts allowed, nothing is
    // asked.
    answer({u"Yes"_qs});
    const QString text = refusal();
    EXPECT_TRUE(text.contains(u"practice.lan:8443"_qs)) << text.toStdString();
    // The refusal quotes the exact line to add and names the machine's pins file where it belongs.
    EXPECT_TRUE(text.contains(u"\"practice.lan:8443 "_qs + certificate.fingerprint + u'"'))
        << text.toStdString();
    EXPECT_TRUE(text.contains(sandbox.machineDir() + u"/pins"_qs)) << text.toStdString();
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_TRUE(testenv::TrustSandbox::userPinLines().isEmpty());
}

TEST_F(TlsTrustPolicy, PersonAskedOnceYesPinsForTheUserNoRefuses) {
    platform::setTrustPromptsAllowed(true);
    answer({u"No"_qs});
    // A No refuses after exactly one question, which shows the fingerprint and the subject, and
    // writes nothing.
    EXPECT_TRUE(refusal().contains(u"was not trusted"_qs));
    ASSERT_EQ(asked().size(), 1);
    EXPECT_TRUE(asked().at(0).contains(certificate.fingerprint));
    EXPECT_TRUE(asked().at(0).contains(u"Subject: practice.lan"_qs));
    EXPECT_TRUE(testenv::TrustSandbox::userPinLines().isEmpty());

    // A damaged line of the user's file is skipped, and kept: the file is the user's.
    QDir().mkpath(QFileInfo(testenv::TrustSandbox::userPinsPath()).path());
    QFile damaged(testenv::TrustSandbox::userPinsPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("practice.lan:8443 not-a-fingerprint");
    damaged.close();
    answer({u"Yes"_qs});
    // With Yes the certificate is accepted, and the new pin line is appended after the unreadable
    // one, which stays as written.
    EXPECT_EQ(refusal(), QString());
    EXPECT_EQ(testenv::TrustSandbox::userPinLines(),
              (QStringList{u"practice.lan:8443 not-a-fingerprint"_qs,
                           u"practice.lan:8443 "_qs + certificate.fingerprint}));
    // The third call finds the user pin and returns without a question, so the count stays at two.
    EXPECT_EQ(refusal(), QString()); // pinned now: not asked again
    EXPECT_EQ(asked().size(), 2);
}

TEST_F(TlsTrustPolicy, PinnedHostWithAnotherCertificateIsRefusedWhateverTheAnswer) {
    // The machine pin names a different certificate from the one presented, so the queued Yes is
    // never consulted.
    const QString pinned = platform::formatFingerprint(bytes(8));
    sandbox.writeMachinePins({u"practice.lan:8443 "_qs + pinned});
    platform::setTrustPromptsAllowed(true);
    answer({u"Yes"_qs});
    const QString text = refusal();
    // The refusal shows both fingerprints so they can be compared side by side.
    EXPECT_TRUE(text.contains(u"Pinned: "_qs + pinned)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"Presented: "_qs + certificate.fingerprint)) << text.toStdString();
    // Only the machine's file settles it; a person's own file is no remedy.
    EXPECT_TRUE(text.contains(sandbox.machineDir() + u"/pins"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(testenv::TrustSandbox::userPinsPath())) << text.toStdString();
    EXPECT_TRUE(asked().isEmpty());
    EXPECT_TRUE(testenv::TrustSandbox::userPinLines().isEmpty());
}

// A user who once trusted this very certificate: once the IT person pins another for the
// address, the user's pin counts for nothing, asked or not.
TEST_F(TlsTrustPolicy, MachinePinVoidsTheUsersDisagreeingPin) {
    // The user pin alone lets this certificate through before any machine pin exists.
    platform::addUserPin(u"practice.lan"_qs, 8443, certificate.fingerprint);
    EXPECT_EQ(refusal(), QString());
    const QString pinned = platform::formatFingerprint(bytes(8));
    sandbox.writeMachinePins({u"practice.lan:8443 "_qs + pinned});
    // Both with and without a person to ask, the disagreeing machine pin wins and no question is
    // put.
    for (const bool person : {false, true}) {
        platform::setTrustPromptsAllowed(person);
        answer({u"Yes"_qs});
        EXPECT_TRUE(refusal().contains(u"Pinned: "_qs + pinned));
        EXPECT_TRUE(asked().isEmpty());
    }
}

// The question shows what is wrong with the dates; a certificate made for another name is not
// asked about at all, and the refusal says for which name it is made.
TEST_F(TlsTrustPolicy, QuestionShowsExpiryAndAnotherNameIsNotAsked) {
    platform::setTrustPromptsAllowed(true);
    // An expired certificate is still asked about, and the question states the expiry in the same
    // form datesProblem uses.
    certificate.validTo = QDateTime(QDate(2025, 1, 2), QTime(3, 4), Qt::UTC);
    answer({u"No"_qs});
    refusal();
    ASSERT_EQ(asked().size(), 1);
    EXPECT_TRUE(asked().at(0).contains(u"The certificate expired on 2025-01-02 03:04 UTC."_qs))
        << asked().at(0).toStdString();

    // Once the certificate names another host, the queued Yes goes unused: the question count
    // stays at one, the refusal names both hosts and points to the machine's pins file, and no
    // user pin is written.
    certificate.names = {u"router.lan"_qs};
    answer({u"Yes"_qs});
    const QString text = refusal();
    EXPECT_EQ(asked().size(), 1);
    EXPECT_TRUE(text.contains(u"The certificate is made for router.lan, not for practice.lan."_qs))
        << text.toStdString();
    EXPECT_TRUE(text.contains(sandbox.machineDir() + u"/pins"_qs)) << text.toStdString();
    EXPECT_TRUE(testenv::TrustSandbox::userPinLines().isEmpty());
}

TEST_F(TlsTrustPolicy, AuthorityNamedButUnreadableIsReported) {
    // A relative authority file name is looked up in the machine directory, and the error names
    // that full path.
    sandbox.writeMachineSettings({u"[tls]"_qs, u"authority=missing-ca.pem"_qs});
    try {
        platform::privateAuthorityPem();
        ADD_FAILURE() << "no error";
    } catch (const platform::TlsTrustError& error) {
        EXPECT_TRUE(error.message().contains(sandbox.machineDir() + u"/missing-ca.pem"_qs))
            << error.message().toStdString();
    }
    // Without an authority entry the result is empty rather than an error.
    sandbox.writeMachineSettings({u"[tls]"_qs});
    EXPECT_TRUE(platform::privateAuthorityPem().isEmpty());
}

} // namespace
