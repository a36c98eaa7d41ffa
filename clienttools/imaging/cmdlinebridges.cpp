// The imaging programs that take the patient on their command line, and Digora, which takes
// a command from the clipboard. Each text is put together item by item; patient values go in
// as they are, without quoting or escaping, because that is what the programs parse.
#include "imaging/cmdlinebridges.h"
#include "imaging/bridges.h"
#include "settings/settings.h"

#include "platform/error.h"

#include <QDir>
#include <QFileInfo>

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

// QDir::separator is the native separator, so paths built here use backslashes on Windows and
// slashes elsewhere.
const QChar kDelimiter = QDir::separator();
constexpr int kMaxPadLength = 255;
constexpr QChar DQ = u'"';

// Callers append the executable name directly to this value with no separator, so the two are only
// separated when the setting itself ends in one.
QString program(const platform::StoreKey& settings, const QString& prefix) {
    return settings.readString(settingName(prefix, setting::programSuffix));
}

QString images(const platform::StoreKey& settings, const QString& prefix) {
    return settings.readString(settingName(prefix, setting::imagesSuffix));
}

// Adds the separator only when it is missing, so "img" and "img" plus separator both end up with
// exactly one.
QString withDelimiter(const QString& folder) {
    return folder.endsWith(kDelimiter) ? folder : folder + kDelimiter;
}

HandoverPlan start(const QString& file, const QString& parameters) {
    return {step::StartProgram{file, parameters}};
}

// MediaDent and Examine Pro share their text.
QString mediaDentParameters(const PatientFields& p, const QString& imagesFolder) {
    // Example with forenames "Ann", surname "Lee", folder "img", id "42", and dd, mm, yyyy giving
    // "03", "07", "1980": "/PAnn Lee /Fimg" + separator + "42 /B03071980". With no dob the text
    // ends in " /B".
    QString text =
        u"/P"_s + p.forenames + u' ' + p.surname + u" /F"_s + imagesPath(imagesFolder, p.id) + u" /B"_s;
    if (!p.dob.isEmpty())
        text += p.dd() + p.mm() + p.yyyy();
    return text;
}

} // namespace

// Example: id "42" with setting "5" gives "00042"; settings "2", "0" or "-3" leave "42".
QString paddedId(const QString& id, const QString& padSetting) {
    if (padSetting.isEmpty())
        return id;
    bool ok = false;
    const int length = padSetting.toInt(&ok);
    // toInt fails on anything that is not a whole number, so a non-numeric setting is reported
    // rather than read as 0.
    if (!ok)
        throw platform::ConversionError(u"'%1' is not a valid integer value"_s.arg(padSetting));
    // A mistyped huge length would build a text of that many zeros (gigabytes at worst).
    if (length > kMaxPadLength)
        throw platform::ConversionError(
            u"ID pad length %1 is too large (at most %2)"_s.arg(length).arg(kMaxPadLength));
    if (length > 0 && length > id.size())
        return QString(length - id.size(), u'0') + id;
    return id;
}

// Example: "123" becomes "000000000123", while a 14-character id is returned as is.
QString twelveDigitId(const QString& id) {
    return id.size() >= 12 ? id : QString(12 - id.size(), u'0') + id;
}

QString imagesPath(const QString& imagesFolder, const QString& id) {
    return withDelimiter(imagesFolder) + id;
}

// Only the last path element is searched for a dot, so a dot in a folder name is no extension.
// Comparing in lower case treats ".EXE" like ".exe" and returns the setting as is; anything else
// is taken as a folder.
QString iDixelProgramFile(const QString& programSetting) {
    const QString name = programSetting.mid(programSetting.lastIndexOf(kDelimiter) + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.mid(dot).toLower();
    if (extension == u".exe"_s)
        return programSetting;
    return withDelimiter(programSetting) + u"ToiVIEW.exe"_s;
}

// Any format other than these three exact strings, including an empty setting, gives an empty
// name.
QString digoraName(const QString& nameFormat, const PatientFields& p) {
    if (nameFormat == u"0"_s)
        return p.forenames + u' ' + p.surname;
    if (nameFormat == u"1"_s)
        return p.title + u' ' + p.forenames + u' ' + p.surname;
    if (nameFormat == u"2"_s)
        return p.surname + u", "_s + p.forenames;
    return {};
}

// dob and gender go in exactly as stored; unlike most bridges here, the date is not reformatted.
HandoverPlan LoadDentalEye(const PatientFields& p, const platform::StoreKey& settings) {
    return start(program(settings, u"dentaleye"_s) + u"cmdlink.exe"_s,
                 u"/ID="_s + p.id + u" /FN="_s + p.forenames + u" /LN="_s + p.surname + u" /BD="_s + p.dob +
                     u" /Sex="_s + p.gender);
}

HandoverPlan LoadSchick(const PatientFields& p, const platform::StoreKey& settings) {
    const QString id = paddedId(p.id, settings.readString(setting::dicomIdpad));
    // The text keeps the space after the id at its end.
    return start(program(settings, u"dicom"_s) + u"cdrstart.exe"_s, u"/LastName"_s + u' ' + p.surname +
                                                                        u" /FirstName "_s + p.forenames +
                                                                        u" /IDNumber "_s + id + u' ');
}

HandoverPlan LoadDigora(const PatientFields& p, const platform::StoreKey& settings) {
    const QString name = digoraName(settings.readString(setting::digoraNameformat), p);
    // Name and id sit in double quotes right after their flags with no space, e.g. -n"Ann Lee"; an
    // unknown name format gives -n"".
    return {step::SetClipboard{u"$$DFWIN$$ OPEN -n"_s + DQ + name + DQ + u" -c"_s + DQ + p.id + DQ +
                               u" -r -a"_s}};
}

HandoverPlan LoadIDixel(const PatientFields& p, const platform::StoreKey& settings) {
    const QString file = iDixelProgramFile(program(settings, u"idixel"_s));
    // Anything other than exactly "M", an empty value included, is sent as "2".
    const QString sexCode = p.gender == u"M"_s ? u"1"_s : u"2"_s;
    // A stored dob of "-1" leaves the date field empty.
    const QString birthDate = p.dob == u"-1"_s ? QString() : p.dob;
    HandoverPlan plan;
    // A folder of that name is no program file.
    if (!QFileInfo(file).isFile()) {
        // cut falls just after the last separator; with none, lastIndexOf gives -1 and cut 0, so
        // the whole text is the name and the folder part is empty.
        const qsizetype cut = file.lastIndexOf(kDelimiter) + 1;
        plan.push_back(step::ShowMessage{file.mid(cut) + u" not found in: "_s + file.left(cut)});
    }
    // Example: id "42", "Ann Lee", male, gives "C,000000000042,,,Ann Lee,1,<date>,".
    plan.push_back(step::StartProgram{file, u"C,"_s + twelveDigitId(p.id) + u",,,"_s + p.forenames + u' ' +
                                                p.surname + u',' + sexCode + u',' + birthDate + u','});
    return plan;
}

HandoverPlan LoadTrophy(const PatientFields& p, const platform::StoreKey& settings) {
    // The images setting is joined to the id with no separator added, unlike imagesPath.
    return start(program(settings, u"trophy"_s) + u"tw.exe"_s,
                 u"-P"_s + images(settings, u"trophy"_s) + p.id + u" -N"_s + p.forenames + u' ' + p.surname);
}

HandoverPlan LoadVixWin(const PatientFields& p, const platform::StoreKey& settings) {
    // Forenames and surname are joined by a caret.
    return start(program(settings, u"vixwin"_s) + u"vixwin.exe"_s, u"-I "_s + p.id + u" -N "_s + p.forenames +
                                                                       u'^' + p.surname + u" -P "_s +
                                                                       images(settings, u"vixwin"_s));
}

HandoverPlan LoadMediaDent(const PatientFields& p, const platform::StoreKey& settings) {
    return start(program(settings, u"mediadent"_s) + u"mediadent.exe"_s,
                 mediaDentParameters(p, images(settings, u"mediadent"_s)));
}

HandoverPlan LoadExaminePro(const PatientFields& p, const platform::StoreKey& settings) {
    return start(program(settings, u"examinepro"_s) + u"expro.exe"_s,
                 mediaDentParameters(p, images(settings, u"examinepro"_s)));
}

HandoverPlan LoadMyRay(const PatientFields& p, const platform::StoreKey& settings) {
    // The date goes month first: mm,dd,yyyy.
    QString text = u"/PATID "_s + p.id + u" /name "_s + p.forenames + u" /surname "_s + p.surname;
    if (!p.dob.isEmpty())
        text += u" /dateb "_s + p.mm() + u',' + p.dd() + u',' + p.yyyy();
    text += u" /sex "_s + p.gender;
    return start(program(settings, u"myray"_s) + u"NNTBridge.exe"_s, text);
}

HandoverPlan LoadSopro(const PatientFields& p, const platform::StoreKey& settings) {
    // The id stays unquoted, names are quoted, and the date, when present, is dd/mm/yyyy.
    QString text = p.id + u' ' + DQ + p.surname + DQ + u' ' + DQ + p.forenames + DQ;
    if (!p.dob.isEmpty())
        text += u' ' + DQ + p.dd() + u'/' + p.mm() + u'/' + p.yyyy() + DQ;
    return start(program(settings, u"sopro"_s) + u"SOPRO Imaging.exe"_s, text);
}

HandoverPlan LoadRomexis(const PatientFields& p, const platform::StoreKey& settings) {
    // This setting is the full program file, with no executable name appended.
    const QString file = program(settings, u"romexis"_s);
    QString text = DQ + p.id + DQ + u' ' + DQ + p.surname + DQ + u' ' + DQ + p.forenames + DQ;
    if (!p.dob.isEmpty())
        text += u' ' + DQ + p.dob + DQ;
    // The same command line is also kept as a memo line.
    return {step::StartProgram{file, text}, step::AddMemoLine{file + u' ' + text}};
}

HandoverPlan LoadDrSuni(const PatientFields& p, const platform::StoreKey& settings) {
    const QString file = program(settings, u"suni"_s) + u"DrSuni.exe"_s;
    // Two-digit year, mm-dd-yy; without a dob the field is empty but its "::" markers stay, so
    // later fields keep their places.
    const QString dateText = p.dob.isEmpty() ? QString() : p.mm() + u'-' + p.dd() + u'-' + p.yy();
    const QString text = u"/p"_s + DQ + p.surname + u", "_s + p.forenames + u"::::"_s + p.id + u"::"_s +
                         dateText + u"::"_s + p.gender + DQ;
    return {step::StartProgram{file, text}, step::AddMemoLine{file + u' ' + text}};
}

HandoverPlan LoadDTXStudio(const PatientFields& p, const platform::StoreKey& settings) {
    const QString id = paddedId(p.id, settings.readString(setting::dtxstudioIdpad));
    // Only exact "M" and "F" are mapped; anything else is sent as OTHER.
    const QString genderCode = p.gender == u"M"_s ? u"MALE"_s : p.gender == u"F"_s ? u"FEMALE"_s : u"OTHER"_s;
    QString text = u"-c "_s + DQ + u"UPDATE_CREATE"_s + DQ + u" -r "_s + DQ + id + DQ + u" -f "_s + DQ +
                   p.forenames + DQ + u" -l "_s + DQ + p.surname + DQ;
    if (!p.dob.isEmpty())
        text += u" -b "_s + DQ + p.yyyy() + u'-' + p.mm() + u'-' + p.dd() + DQ;
    text += u" -g "_s + DQ + genderCode + DQ;
    return start(program(settings, u"dtxstudio"_s) + u"DTXSync.exe"_s, text);
}

HandoverPlan LoadActeon(const PatientFields& p, const platform::StoreKey& settings) {
    QString text = p.id + u' ' + DQ + p.surname + DQ + u' ' + DQ + p.forenames + DQ;
    if (!p.dob.isEmpty())
        text += u' ' + DQ + p.dob + DQ;
    // The setting names the program file itself, with no executable name appended.
    return start(program(settings, u"acteon"_s), text);
}

// What ApexNRG should receive was never settled; loading it hands nothing over.
HandoverPlan LoadApexNRG(const PatientFields&, const platform::StoreKey&) {
    return {};
}

} // namespace clienttools
