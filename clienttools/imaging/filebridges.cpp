// The imaging programs that read the patient from a small file: the file is written first,
// then the program is started (Dexis Integrator picks its file up by itself).
#include "imaging/bridges.h"
#include "imaging/handoverfile.h"
#include "settings/settings.h"

#include <algorithm>

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;
using handover::ansiLines;
using handover::inFolder;

// Like the command-line settings readers, but the caller chooses the suffix: images for where the
// file goes, program for what is started.
QString folderSetting(const platform::StoreKey& settings, const QString& prefix, const QString& suffix) {
    return settings.readString(settingName(prefix, suffix));
}

// The practice-management ini of Scanora and Cliniview; the blanks around "=" are part of it.
HandoverPlan practiceManagementIni(const PatientFields& patient, const platform::StoreKey& settings,
                                   const QString& prefix, const QString& baseName) {
    const QString file =
        inFolder(folderSetting(settings, prefix, setting::imagesSuffix), baseName + u".ini"_s);
    // Only the PAT lines carry patient data, and the rest have fixed values. PATBD is written with
    // no check for an empty dob, unlike the command-line bridges that drop the date then.
    const QStringList lines = {
        u"[PracticeManagementInterface]"_s,
        u"CLEAR_PRACTICE_MANAGEMENT_AUTOMATICALLY = 1"_s,
        u"USE_PRACTICE_MANAGEMENT = 1"_s,
        u"PATID="_s + patient.id,
        u"PATLNAME="_s + patient.surname,
        u"PATMNAME=0"_s,
        u"PATFNAME="_s + patient.forenames,
        u"PATBD="_s + patient.dd() + u'/' + patient.mm() + u'/' + patient.yyyy(),
        u"PROVIDER1 = 0"_s,
        u"PROVIDER2 = 0"_s,
        u"ADDRESS1 = 0"_s,
        u"ADDRESS2 = 0"_s,
        u"CITY = 0"_s,
        u"STATE = 0"_s,
        u"ZIP = 0"_s,
        u"HOMEPHONE = 0"_s,
        u"WORKPHONE = 0"_s,
        u"EMAIL1 = 0"_s,
    };
    // The file is written before the program starts in the plan, so the ini is there when the
    // program looks for it.
    return {step::WriteFile{file, ansiLines(lines)},
            step::StartProgram{
                inFolder(folderSetting(settings, prefix, setting::programSuffix), baseName + u".exe"_s), {}}};
}

// The patient import ini of both iCat systems; VisionConnect is told where the file is.
HandoverPlan patientImportIni(const PatientFields& patient, const platform::StoreKey& settings,
                              const QString& prefix) {
    const QString file = inFolder(folderSetting(settings, prefix, setting::imagesSuffix), u"patimport.ini"_s);
    // Both prefixes write the same keys; dob and gender go in as stored.
    const QStringList lines = {
        u"[PATIENT]"_s,
        u"BVS=KAVO_3DeXam"_s,
        u"PVS=ORIVEX"_s,
        u"PATID="_s + patient.id,
        u"LASTNAME="_s + patient.surname,
        u"FIRSTNAME="_s + patient.forenames,
        u"BIRTHDAY="_s + patient.dob,
        u"SEX="_s + patient.gender,
        u"READY=0"_s,
        u"ERRORLEVEL=0"_s,
    };
    // The program gets the ini's path as its only parameter.
    return {
        step::WriteFile{file, ansiLines(lines)},
        step::StartProgram{
            inFolder(folderSetting(settings, prefix, setting::programSuffix), u"VisionConnect.exe"_s), file}};
}

// The one-line linkage XML of EasyDent and EzDent-i. Values go in as given, unescaped: the
// programs read the file as it has always been written.
HandoverPlan linkageXml(const PatientFields& patient, const platform::StoreKey& settings,
                        const QString& prefix, const QString& programName) {
    // "M" becomes "Male" and "F" becomes "Female"; any other value, e.g. "U", is written as it is.
    const QString gender = patient.gender == u"M"_s   ? u"Male"_s
                           : patient.gender == u"F"_s ? u"Female"_s
                                                      : patient.gender;
    // The program folder holds both the linkage file and the program.
    const QString folder = folderSetting(settings, prefix, setting::programSuffix);
    const QString line = u"<LinkageParameter><Patient LastName=\""_s + patient.surname +
                         u"\" FirstName=\""_s + patient.forenames + u"\" ChartNumber=\""_s + patient.id +
                         u"\"><Birthday>"_s + patient.dd() + u'/' + patient.mm() + u'/' + patient.yyyy() +
                         u"</Birthday><Gender>"_s + gender + u"</Gender></Patient></LinkageParameter>"_s;
    return {step::WriteFile{inFolder(folder, u"linkage.xml"_s), ansiLines({line})},
            step::StartProgram{inFolder(folder, programName), {}}};
}

// The extension as the shell sees it: from the last full stop of the last path element.
QString fileExtension(const QString& path) {
    // Both separators count whatever the platform. Example: "C:\v1.2\dbswin" has its dot before
    // the last backslash, so it has no extension, while "C:\dbs\dbswin.exe" gives ".exe".
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype delimiter = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return dot > delimiter ? path.mid(dot) : QString();
}

} // namespace

HandoverPlan LoadScanora(const PatientFields& patient, const platform::StoreKey& settings) {
    return practiceManagementIni(patient, settings, u"scanora"_s, u"SCANORA"_s);
}

HandoverPlan LoadCliniview(const PatientFields& patient, const platform::StoreKey& settings) {
    return practiceManagementIni(patient, settings, u"cliniview"_s, u"CLINIVIEW"_s);
}

HandoverPlan LoadICatRegistration(const PatientFields& patient, const platform::StoreKey& settings) {
    return patientImportIni(patient, settings, u"icat"_s);
}

HandoverPlan LoadICatViewer(const PatientFields& patient, const platform::StoreKey& settings) {
    return patientImportIni(patient, settings, u"icatview"_s);
}

HandoverPlan LoadDexis(const PatientFields& patient, const platform::StoreKey& settings) {
    // Day/month/year birthday, used both in the summary line and the BD line.
    const QString birthday = patient.dd() + u'/' + patient.mm() + u'/' + patient.yyyy();
    const QString folder = folderSetting(settings, u"dexis"_s, setting::programSuffix);
    const QString file = inFolder(folder, u"InfoFile.txt"_s);
    const QStringList lines = {
        patient.surname + u", "_s + patient.forenames + u"  "_s + birthday + u"  ("_s + patient.id + u')',
        u"PN="_s + patient.id,
        u"LN="_s + patient.surname,
        u"FN="_s + patient.forenames,
        u"BD="_s + birthday,
        u"SX="_s + patient.gender,
    };
    return {step::WriteFile{file, ansiLines(lines)},
            step::StartProgram{inFolder(folder, u"dexis.exe"_s), u'@' + file}};
}

HandoverPlan LoadIntegrator(const PatientFields& patient, const platform::StoreKey& settings) {
    const QStringList lines = {
        u"PN="_s + patient.id,  u"LN="_s + patient.surname, u"FN="_s + patient.forenames,
        u"BD="_s + patient.dob, u"SX="_s + patient.gender,
    };
    // Only the file is written: no program is started, and dob goes in as stored.
    return {step::WriteFile{
        inFolder(folderSetting(settings, u"integrator"_s, setting::programSuffix), u"patinfo.txt"_s),
        ansiLines(lines)}};
}

HandoverPlan LoadDBSWin(const PatientFields& patient, const platform::StoreKey& settings) {
    // When the setting passes exactTest the id is left empty, but its field and semicolons stay,
    // so later fields keep their places.
    const QString id = exactTest(settings.readString(setting::dbswinNoid)) ? QString() : patient.id;
    // Example: "Lee;Ann;03.07.1980;42;;;;;M;;", assuming dd, mm and yyyy give "03", "07" and
    // "1980".
    const QString line = patient.surname + u';' + patient.forenames + u';' + patient.dd() + u'.' +
                         patient.mm() + u'.' + patient.yyyy() + u';' + id + u";;;;;"_s + patient.gender +
                         u";;"_s;
    const QString program = folderSetting(settings, u"dbswin"_s, setting::programSuffix);
    // The setting holds either the program file itself or its folder.
    const QString programFile =
        fileExtension(program) == u".exe"_s ? program : inFolder(program, u"dbswin.exe"_s);
    return {step::WriteFile{
                inFolder(folderSetting(settings, u"dbswin"_s, setting::imagesSuffix), u"patimport.txt"_s),
                ansiLines({line})},
            step::StartProgram{programFile, {}, /*showNormal=*/false}};
}

HandoverPlan LoadEasyDent(const PatientFields& patient, const platform::StoreKey& settings) {
    return linkageXml(patient, settings, u"easydent"_s, u"EasyDent4.exe"_s);
}

HandoverPlan LoadEzDenti(const PatientFields& patient, const platform::StoreKey& settings) {
    return linkageXml(patient, settings, u"ezdenti"_s, u"VTEzDent-iLoader32.exe"_s);
}

} // namespace clienttools
