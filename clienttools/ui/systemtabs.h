#pragma once

#include <QString>

#include <array>
#include <span>

namespace clienttools {

// How a field's text is stored when the user leaves it.
enum class FieldKind {
    AsTyped,    // the text exactly
    FolderForm, // the text with the path delimiter appended unless it already ends with one
};

// What a "Browse..." button picks.
enum class BrowseMode { File, Folder };

struct TabBrowse {
    const char* name = nullptr; // nullptr: the field has no browse button
    BrowseMode mode = BrowseMode::File;
};

struct TabField {
    const char* label = nullptr; // nullptr: no field in this slot
    const char* edit = nullptr;
    const char* value = nullptr;
    FieldKind kind = FieldKind::AsTyped;
    TabBrowse browse{};
};

// The one control a tab may have below its fields besides "Enabled".
enum class OtherKind { None, CheckBox, RadioGroup };

struct TabExtra {
    OtherKind kind = OtherKind::None;
    const char* name = nullptr;
    const char* caption = nullptr;
    const char* value = nullptr;
    std::array<const char*, 3> items{}; // radio group entries, by position
};

// One tab of page "Imaging": everything the window builds and binds for one imaging system.
struct SystemTab {
    const char* caption = nullptr;
    const char* prefix = nullptr; // settings prefix; the "Enabled" box is CheckBox_<prefix>_enabled
    const char* sheet = nullptr;  // objectName of the tab sheet
    std::array<TabField, 2> fields{};
    TabExtra other{};
    std::array<const char*, 2> notes{}; // lines of the "Notes" memo; none: no notes
    // The fields, their labels, browse buttons and notes exist but are not shown.
    bool detailsHidden = false;
};

// The text with the path delimiter appended unless it already ends with one; the empty text
// becomes the delimiter alone.
QString folderForm(const QString& text);

// The 25 tabs in the order they appear.
std::span<const SystemTab> systemTabs();
// The tab shown when page "Imaging" is first opened.
inline constexpr const char* kFirstShownSystemPrefix = "idixel";

} // namespace clienttools
