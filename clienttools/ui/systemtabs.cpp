/*
 * Describes the 25 imaging-system tabs as one constant table and hands it out as a read-only span.
 * Each entry gives the tab's caption, its settings prefix, the tab sheet's object name, its edit
 * fields (label, line edit name, settings key, how the text is stored, browse button and picker),
 * an optional check box or radio group with its key, and help notes. The settings handlers find
 * widgets by these names: SystemTabShow fills each labelled field and the extra control from the
 * stored keys, and the prefix also names the tab's enabled check box and key. FieldExit writes
 * FolderForm fields, and BrowseButtonClick writes folder picks, through folderForm.
 */
#include "ui/systemtabs.h"

#include <QDir>

namespace clienttools {

namespace {

// A field of this kind is written exactly as it reads when focus leaves it, such as an executable
// path or an ID pad length.
constexpr FieldKind typed = FieldKind::AsTyped;
// A field of this kind gets a trailing separator before it is written, so "C:\Dexis" is stored as
// "C:\Dexis\" on Windows; the edit itself keeps the text as typed.
constexpr FieldKind folder = FieldKind::FolderForm;
// Pairs a browse button's object name with the file picker; BrowseButtonClick writes the chosen
// path unchanged and starts the picker in the field's folder when that exists.
constexpr TabBrowse file(const char* name) {
    return {name, BrowseMode::File};
}
// Pairs a browse button with the folder picker; the chosen folder is put in the field and written
// in folderForm, whatever kind the field itself has.
constexpr TabBrowse dir(const char* name) {
    return {name, BrowseMode::Folder};
}

constexpr const char* kProgramLocation = "Program Location:";
constexpr const char* kImagesLocation = "Images Location:";
// A pad length field has an empty browse ({}), so it has no button. Entries may leave fields,
// other or notes out: Digora keeps only its radio group, whose stored value is the chosen entry's
// position, and ApexNRG sets only caption, prefix and sheet. Field slots an entry does not fill
// take their defaults, and SystemTabShow passes over any whose label is null.
constexpr const char* kPadLength = "ID Pad Length:";

// Tab sheets are numbered as they were created: 2 is page "Config" and 19 page "Choose
// Imaging System", so the system tabs run from 4 and skip 19.
constexpr std::array<SystemTab, 25> kSystemTabs{{
    {.caption = "DBSWin / VistaSoft",
     .prefix = "dbswin",
     .sheet = "TabSheet4",
     .fields = {{{kProgramLocation, "Edit_dbswin_program", "dbswin_program", typed, file("Button1")},
                 {"Patimport Location:", "Edit_dbswin_images", "dbswin_images", folder, dir("Button4")}}},
     .other = {OtherKind::CheckBox, "CheckBox_dbswin_noid", "Don't send Patient ID", "dbswin_noid", {}},
     .notes = {"Program Location usually: C:\\Program Files (x86)\\Duerr\\DBSWIN\\bin\\",
               "Config Location usually: C:\\ProgramData\\Duerr\\temp\\"}},
    {.caption = "DentalEye",
     .prefix = "dentaleye",
     .sheet = "TabSheet5",
     .fields = {{{kProgramLocation, "Edit_dentaleye_program", "dentaleye_program", folder, dir("Button5")}}}},
    {.caption = "Dexis",
     .prefix = "dexis",
     .sheet = "TabSheet6",
     .fields = {{{kProgramLocation, "Edit_dexis_program", "dexis_program", folder, dir("Button6")}}}},
    {.caption = "Integrator",
     .prefix = "integrator",
     .sheet = "TabSheet7",
     .fields = {{{kProgramLocation, "Edit_integrator_program", "integrator_program", folder,
                  dir("Button7")}}}},
    {.caption = "Schick",
     .prefix = "dicom",
     .sheet = "TabSheet8",
     .fields = {{{kProgramLocation, "Edit_dicom_program", "dicom_program", folder, dir("Button8")},
                 {kPadLength, "Edit_dicom_pad", "dicom_idpad", typed, {}}}}},
    {.caption = "Digora",
     .prefix = "digora",
     .sheet = "TabSheet9",
     .other = {OtherKind::RadioGroup,
               "RadioGroupDigoraNameFormat",
               "Name Format",
               "digora_nameformat",
               {"Forename Surname", "Title Forename Surname", "Surname, Forename"}}},
    {.caption = "EasyDent",
     .prefix = "easydent",
     .sheet = "TabSheet10",
     .fields = {{{kProgramLocation, "Edit_easydent_program", "easydent_program", folder, dir("Button9")}}}},
    {.caption = "iDixel",
     .prefix = "idixel",
     .sheet = "TabSheet11",
     .fields = {{{kProgramLocation, "Edit_idixel_program", "idixel_program", typed, file("Button10")},
                 {kPadLength, "Edit_idixel_pad", "idixel_idpad", typed, {}}}}},
    {.caption = "MyRay",
     .prefix = "myray",
     .sheet = "TabSheet12",
     .fields = {{{kProgramLocation, "Edit_myray_program", "myray_program", folder, dir("Button11")}}}},
    {.caption = "iCat Registration",
     .prefix = "icat",
     .sheet = "TabSheet13",
     .fields = {{{kProgramLocation, "Edit_icat_program", "icat_program", folder, dir("Button12")},
                 {kImagesLocation, "Edit_icat_images", "icat_images", folder, dir("Button13")}}}},
    {.caption = "Trophy",
     .prefix = "trophy",
     .sheet = "TabSheet14",
     .fields = {{{kProgramLocation, "Edit_trophy_program", "trophy_program", folder, dir("Button14")},
                 {kImagesLocation, "Edit_trophy_images", "trophy_images", folder, dir("Button15")}}}},
    {.caption = "Vixwin",
     .prefix = "vixwin",
     .sheet = "TabSheet15",
     .fields = {{{kProgramLocation, "Edit_vixwin_program", "vixwin_program", folder, dir("Button16")},
                 {kImagesLocation, "Edit_vixwin_images", "vixwin_images", folder, dir("Button17")}}}},
    {.caption = "Mediadent",
     .prefix = "mediadent",
     .sheet = "TabSheet16",
     .fields = {{{kProgramLocation, "Edit_mediadent_program", "mediadent_program", folder, dir("Button18")},
                 {kImagesLocation, "Edit_mediadent_images", "mediadent_images", folder, dir("Button19")}}}},
    {.caption = "Examine Pro",
     .prefix = "examinepro",
     .sheet = "TabSheet17",
     .fields = {{{kProgramLocation, "Edit_examinepro_program", "examinepro_program", folder, dir("Button20")},
                 {kImagesLocation, "Edit_examinepro_images", "examinepro_images", folder, dir("Button21")}}}},
    {.caption = "ApexNRG", .prefix = "apexnrg", .sheet = "TabSheet18"},
    {.caption = "SOPRO",
     .prefix = "sopro",
     .sheet = "TabSheet20",
     .fields = {{{kProgramLocation, "Edit_sopro_program", "sopro_program", folder, dir("Button22")}}}},
    {.caption = "Romexis",
     .prefix = "romexis",
     .sheet = "TabSheet21",
     .fields = {{{"Program Exe:", "Edit_romexis_program", "romexis_program", typed, file("Button23")}}}},
    {.caption = "Dr Suni",
     .prefix = "suni",
     .sheet = "TabSheet22",
     .fields = {{{kProgramLocation, "Edit_suni_program", "suni_program", folder, dir("Button24")}}}},
    {.caption = "Scanora",
     .prefix = "scanora",
     .sheet = "TabSheet23",
     .fields = {{{kProgramLocation, "Edit_scanora_program", "scanora_program", folder, dir("Button25")},
                 {"Config Location:", "Edit_scanora_config", "scanora_images", folder, dir("Button26")}}},
     .notes = {"Program Location usually: C:\\Program Files\\SCANORA",
               "Patimport Location usually: C:\\ProgramData\\SCANORA"}},
    {.caption = "Sidexis",
     .prefix = "sirona",
     .sheet = "TabSheet24",
     .fields = {{{"Program Executable:", "Edit_sirona_program", "sirona_program", typed, file("Button28")},
                 {"Config File:", "Edit_sirona_config", "sirona_images", typed, dir("Button27")}}},
     .notes = {"Program Location usually: C:\\Sidexis\\sidexis.exe",
               "Config Location usually: F:\\PDATA\\sidexis.sdx"}},
    {.caption = "DTX Studio",
     .prefix = "dtxstudio",
     .sheet = "TabSheet25",
     .fields = {{{kProgramLocation, "Edit_dtxstudio_program", "dtxstudio_program", folder, dir("Button29")},
                 {kPadLength, "Edit_dtxstudio_pad", "dtxstudio_idpad", typed, {}}}},
     .notes = {"Program Location usually: C:\\Program Files\\DTX Studio Clinic",
               "ID Pad Length: Use to zero left pad the patient ID number"}},
    {.caption = "Acteon",
     .prefix = "acteon",
     .sheet = "TabSheet26",
     .fields = {{{kProgramLocation, "Edit_acteon_program", "acteon_program", typed, file("Button30")}}},
     .notes = {"Program Location usually: C:\\Program Files\\AISsoftware\\AISmain\\AIS_pms.exe"}},
    {.caption = "Cliniview",
     .prefix = "cliniview",
     .sheet = "TabSheet27",
     .fields = {{{kProgramLocation, "Edit_cliniview_program", "cliniview_program", folder, dir("Button31")},
                 {"Config Location:", "Edit_cliniview_config", "cliniview_images", folder, dir("Button32")}}},
     .notes = {"Program Location usually: C:\\Program Files\\Cliniview",
               "Patimport Location usually: C:\\ProgramData\\Cliniview"}},
    {.caption = "EzDent-i",
     .prefix = "ezdenti",
     .sheet = "TabSheet28",
     .fields = {{{kProgramLocation, "Edit_ezdenti_program", "ezdenti_program", folder, dir("Button33")}}},
     .notes = {"Program Location usually: C:\\Program Files (x86)\\VATECH\\EzDent-i\\Bin"}},
    {.caption = "Owandy",
     .prefix = "owandy",
     .sheet = "TabSheet29",
     .fields = {{{kProgramLocation, "Edit_owandy_program", "owandy_program", folder, file("Button34")}}},
     .notes = {"Program Location usually: C:\\OWANDY\\QuickVision\\mj32.exe"},
     .detailsHidden = true},
}};

} // namespace

// Appends the native separator unless the text already ends with it: "C:\Trophy" becomes
// "C:\Trophy\" and "C:\Trophy\" stays as it is. Empty text becomes a lone separator.
QString folderForm(const QString& text) {
    const QChar delimiter = QDir::separator();
    return text.endsWith(delimiter) ? text : text + delimiter;
}

// The span views the static table, so it stays valid for the whole run; its entries come in table
// order, TabSheet4 to TabSheet29 without 19.
std::span<const SystemTab> systemTabs() {
    return kSystemTabs;
}

} // namespace clienttools
