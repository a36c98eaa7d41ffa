// Owandy takes the patient as the new name of its running program's link window.
#include "imaging/bridges.h"
#include "imaging/handoverfile.h"

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

// The link window reads at most this many characters of each name.
constexpr qsizetype kNameLength = 19;

// The first characters of a name, never ending inside a surrogate pair.
QString cut(const QString& name) {
    QString part = name.left(kNameLength);
    if (part.size() == kNameLength && part.back().isHighSurrogate())
        part.chop(1);
    return part;
}

} // namespace

HandoverPlan LoadOwandy(const PatientFields& patient, const platform::StoreKey&) {
    QString text = u"/P:"_s + patient.id + u',' + cut(patient.surname) + u',' + cut(patient.forenames);
    if (!patient.dob.isEmpty())
        text += u",,"_s + patient.dd() + u'-' + patient.mm() + u'-' + patient.yyyy();
    return {step::SetWindowText{u"MjLinkWndClass"_s, text}};
}

} // namespace clienttools
