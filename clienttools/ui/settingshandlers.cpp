// The settings window's handlers: each reads or writes the settings key the moment it runs.
#include "ui/mainform.h"

#include "settings/settings.h"
#include "ui/eventhook.h"
#include "ui/radiogroup.h"

#include "platform/dialogs.h"
#include "platform/error.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>

namespace clienttools {

namespace {

const QString kApptPrinterSet = QStringLiteral("Default Appointment Printer set to ");
const QString kReceiptPrinterSet = QStringLiteral("Default Receipt Printer set to ");
const QString kNoPrinterSelected = QStringLiteral("No printer is selected in the list.");

QString latin1(const char* text) {
    return QString::fromLatin1(text);
}

QString selectedPrinter(const QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty())
        throw platform::Error(kNoPrinterSelected);
    return selected.first()->text();
}

// Where a picker starts: the folder the field holds (or the folder of the file it holds),
// when it exists; otherwise the picker's own choice.
QString startFolder(const QString& text) {
    const QFileInfo held(text.trimmed());
    if (text.trimmed().isEmpty())
        return {};
    if (held.isDir())
        return QDir::cleanPath(held.absoluteFilePath());
    return held.absoluteDir().exists() && held.dir().path() != QStringLiteral(".") ? held.absolutePath()
                                                                                   : QString();
}

} // namespace

void TForm1::onShow(QWidget* page, std::function<void()> handler) {
    hooks.push_back(new EventHook(page, &EventHook::shown, std::move(handler)));
}

void TForm1::onExit(QWidget* field, std::function<void()> handler) {
    hooks.push_back(new EventHook(field, &EventHook::left, std::move(handler)));
}

void TForm1::loadCheckBox(QCheckBox* box, const QString& value) {
    // A text that is no truth value raises here and ends the tab's loading at this box.
    const bool ticked = truthReading(ReadSetting(value));
    if (box->isChecked() == ticked)
        return;
    {
        const QSignalBlocker quiet(box);
        box->setChecked(ticked);
    }
    // Called directly rather than through the signal so that a failing write also ends the
    // loading, as any error of a tab-shown handler does.
    CheckBoxClick(box, value);
}

void TForm1::loadRadioGroup(RadioGroup* group, const QString& value) {
    bool isNumber = false;
    const int stored = ReadSetting(value).trimmed().toInt(&isNumber);
    // Not a whole number (also never set): no entry, and nothing written.
    const int index = !isNumber || stored < 0 ? -1 : std::min(stored, group->itemCount() - 1);
    if (group->itemIndex() == index)
        return;
    {
        const QSignalBlocker quiet(group);
        group->setItemIndex(index);
    }
    if (index >= 0)
        RadioGroupDigoraNameFormatClick();
}

void TForm1::TabSheet2Show() {
    loadCheckBox(CheckBoxLogging, setting::loggingEnabled);
    loadCheckBox(CheckBoxSSL, setting::serverSsl);
}

void TForm1::TabSheet19Show() {
    loadCheckBox(CheckBox_imaging_autoload, setting::imagingAutoload);
}

void TForm1::SystemTabShow(const SystemTab& tab) {
    for (const TabField& field : tab.fields) {
        if (!field.label)
            continue;
        auto* edit = findChild<QLineEdit*>(latin1(field.edit));
        const QString stored = ReadSetting(latin1(field.value));
        // The same text again changes nothing, yet its target may have come or gone since the
        // tab was last shown: its mark is worked out anew.
        if (edit->text() == stored)
            Q_EMIT edit->textChanged(stored);
        else
            edit->setText(stored);
        if (edit == Edit_romexis_program)
            romexisFieldLoaded = true;
    }
    const QString prefix = latin1(tab.prefix);
    loadCheckBox(findChild<QCheckBox*>(u"CheckBox_" + prefix + u"_enabled"),
                 settingName(prefix, setting::enabledSuffix));
    if (tab.other.kind == OtherKind::CheckBox)
        loadCheckBox(findChild<QCheckBox*>(latin1(tab.other.name)), latin1(tab.other.value));
    else if (tab.other.kind == OtherKind::RadioGroup)
        loadRadioGroup(findChild<RadioGroup*>(latin1(tab.other.name)), latin1(tab.other.value));
}

void TForm1::CheckBoxClick(QCheckBox* box, const QString& value) {
    WriteSetting(value, truthText(box->isChecked()));
}

void TForm1::FieldExit(QLineEdit* edit, const QString& value, FieldKind kind) {
    WriteSetting(value, kind == FieldKind::FolderForm ? folderForm(edit->text()) : edit->text());
}

void TForm1::BrowseButtonClick(QLineEdit* edit, const QString& value, BrowseMode mode) {
    const QString start = startFolder(edit->text());
    const std::optional<QString> chosen = mode == BrowseMode::Folder
                                              ? platform::dialogs().chooseFolder(QString(), start)
                                              : platform::dialogs().openFile(QString(), start, QString());
    if (!chosen)
        return;
    const QString path = mode == BrowseMode::Folder ? folderForm(*chosen) : *chosen;
    edit->setText(path);
    WriteSetting(value, path);
}

void TForm1::Button2Click() {
    const QString printer = selectedPrinter(ListBoxPrinters);
    WriteSetting(setting::apptcardPrinter, printer);
    LabelApptDefault->setText(printer);
    platform::dialogs().showMessage(kApptPrinterSet + printer);
}

void TForm1::Button3Click() {
    const QString printer = selectedPrinter(ListBoxPrinters);
    WriteSetting(setting::receiptPrinter, printer);
    LabelReceiptDefault->setText(printer);
    platform::dialogs().showMessage(kReceiptPrinterSet + printer);
}

void TForm1::ComboBoxApptTypeChange() {
    WriteSetting(setting::apptType, ComboBoxApptType->currentText());
}

void TForm1::ComboBoxReceiptTypeChange() {
    WriteSetting(setting::receiptType, ComboBoxReceiptType->currentText());
}

void TForm1::RadioGroupDigoraNameFormatClick() {
    WriteSetting(setting::digoraNameformat, QString::number(RadioGroupDigoraNameFormat->itemIndex()));
}

void TForm1::PageControl2Exit() {
    // Until its tab has been shown the field is empty, not what is stored; storing it then
    // would wipe the program path whenever the user merely looked at another system.
    if (romexisFieldLoaded)
        WriteSetting(settingName(QStringLiteral("romexis"), setting::programSuffix),
                     Edit_romexis_program->text());
}

} // namespace clienttools
