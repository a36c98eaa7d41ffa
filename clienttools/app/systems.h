#pragma once

#include <QString>
#include <QStringList>

namespace clienttools {

// The imaging systems, in their fixed order: the short key used in setting names, the
// action file and the dispatch; the name shown to the user.
struct ImagingSystemName {
    const char16_t* shortKey;
    const char16_t* longName;
};

inline constexpr ImagingSystemName kImagingSystems[] = {
    {u"dbswin", u"DBSWin / VistaSoft"},
    {u"dentaleye", u"DentalEye"},
    {u"dexis", u"Dexis"},
    {u"integrator", u"Dexis Integrator"},
    {u"dicom", u"Schick"},
    {u"digora", u"Digora"},
    {u"easydent", u"EasyDent"},
    {u"idixel", u"iDixel"},
    {u"icatreg", u"iCat Registration"},
    {u"icatview", u"iCatViewer"},
    {u"trophy", u"Trophy"},
    {u"mediadent", u"MediaDent"},
    {u"examinepro", u"Examine Pro"},
    {u"apexnrg", u"ApexNRG"},
    {u"myray", u"myRay"},
    {u"vixwin", u"VixWin"},
    {u"sopro", u"SOPRO"},
    {u"romexis", u"Romexis"},
    {u"suni", u"Dr Suni"},
    {u"scanora", u"Scanora"},
    {u"sirona", u"Sidexis"},
    {u"dtxstudio", u"DTX Studio"},
    {u"acteon", u"Acteon"},
    {u"cliniview", u"Cliniview"},
    {u"ezdenti", u"EzDent-i"},
    {u"owandy", u"Owandy"},
};

// The two lists start-up fills, in table order; a short key's name is found by position.
QStringList imagingShortNames();
QStringList imagingLongNames();

} // namespace clienttools
