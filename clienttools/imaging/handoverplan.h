#pragma once

#include "platform/userstore.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <variant>
#include <vector>

namespace clienttools {

// The patient as the action file gives it; every bridge takes these values.
struct PatientFields {
    QString id;
    QString forenames;
    QString surname;
    QString dob; // yyyymmdd or empty
    QString gender;
    QString title;

    // Date parts cut from dob by position; a part is empty (or short) when dob is too short,
    // so an empty dob gives "//" or ".." in the formats that join them.
    QString yyyy() const { return dob.mid(0, 4); }
    QString mm() const { return dob.mid(4, 2); }
    QString dd() const { return dob.mid(6, 2); }
    QString yy() const { return dob.mid(2, 2); }
};

// One thing a bridge does to the outside world. A bridge is a pure function from the patient
// and its settings to a list of these; one executor carries any list out in order, so the
// texts and bytes are tested without starting anything.
namespace step {
// Creates (or empties) the file and writes the bytes; the file is closed before the next step.
struct WriteFile {
    QString path;
    QByteArray bytes;
    bool operator==(const WriteFile&) const = default;
};
// A message box; the next step runs once it is closed.
struct ShowMessage {
    QString text;
    bool operator==(const ShowMessage&) const = default;
};
// The shell's "open" of a program file with a parameter text; never waited for.
struct StartProgram {
    QString file;
    QString parameters;
    // SW_SHOWNORMAL for every bridge but DBSWin, which asks for SW_SHOW.
    bool showNormal = true;
    bool operator==(const StartProgram&) const = default;
};
// Replaces the clipboard's content with plain text; when the text cannot be placed, a message
// box says why.
struct SetClipboard {
    QString text;
    bool operator==(const SetClipboard&) const = default;
};
// Appends one line to the window's memo (page "Config").
struct AddMemoLine {
    QString line;
    bool operator==(const AddMemoLine&) const = default;
};
// Gives the running program's link window (found by window class) the text; when there is
// no such window, the message box "No Window Found", and without an X display one that says
// the hand-over needs one.
struct SetWindowText {
    QString windowClass;
    QString text;
    bool operator==(const SetWindowText&) const = default;
};
} // namespace step

using HandoverStep = std::variant<step::WriteFile, step::ShowMessage, step::StartProgram, step::SetClipboard,
                                  step::AddMemoLine, step::SetWindowText>;
using HandoverPlan = std::vector<HandoverStep>;

// A bridge: builds the plan from the patient and the settings key (opened without creating
// it; the launcher runs nothing when it is missing). Errors of the rules themselves (a pad
// length that is not a whole number) are raised while building, before anything happens.
using Bridge = std::function<HandoverPlan(const PatientFields&, const platform::StoreKey& settings)>;

} // namespace clienttools
