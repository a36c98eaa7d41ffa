// The images action: which systems take part, the choice between them, and one system's load.
#include "ui/mainform.h"

#include "app/log.h"
#include "imaging/flowpanel.h"
#include "imaging/launcher.h"
#include "settings/settings.h"

#include "platform/dialogs.h"
#include "platform/guard.h"

#include <QLayout>
#include <QPushButton>
#include <QTabWidget>

namespace clienttools {

namespace {
using namespace Qt::StringLiterals;

constexpr int kChoosePage = 3;
constexpr int kButtonHeight = 60;
constexpr int kButtonWidthLess = 5;
constexpr int kButtonPointSize = 30;

const QString kLoadAll = u"More than one imaging system, load them all"_s;
const QString kShowSelection = u"More than one imaging system, show the selection"_s;
const QString kStartLoading = u"Start loading imaging "_s;
} // namespace

void ClientToolsRun::RunImagingAction() {
    const auto settings = openSettingsKeyReadOnly();
    if (!settings)
        return;
    const QStringList enabled = enabledImagingSystems(*settings);
    // A single system loads at once without the choice page; with index 0 and last index 0, the
    // program is reset afterwards.
    if (enabled.size() == 1) {
        LoadImagingSystem(enabled.first(), 0, 0);
        return;
    }
    if (enabled.isEmpty()) {
        platform::dialogs().showMessage(kNoImagingSystem);
        return;
    }

    // With autoload, every system gets a button and is loaded in turn, in table order. Only the
    // last one resets the program: with three systems the indexes run 0, 1, 2, and the reset comes
    // at 2.
    const bool loadAll = exactTest(settings->readString(setting::imagingAutoload));
    WriteLog(loadAll ? kLoadAll : kShowSelection);
    showPage(kChoosePage);
    const int lastIndex = int(enabled.size()) - 1;
    for (int i = 0; i <= lastIndex; ++i) {
        addImagingButton(enabled.at(i));
        if (loadAll)
            LoadImagingSystem(enabled.at(i), i, lastIndex);
    }
}

void TForm1::addImagingButton(const QString& shortKey) {
    // The label is the long name at the short key's position; an unknown key gives an empty label.
    auto* button = new QPushButton(systemLongNames.value(systemShortNames.indexOf(shortKey)), FlowPanel1);
    button->setObjectName(u"ImagingButton_"_s + shortKey);
    QFont font = button->font();
    font.setPointSize(kButtonPointSize);
    font.setBold(true);
    button->setFont(font);
    button->setFixedHeight(kButtonHeight);
    button->setAutoDefault(true); // Return chooses the focused system
    // The initial size matches what the flow layout later gives followWidth items, so the buttons
    // fill the panel before the window has its size.
    button->resize(FlowPanel1->width() - kButtonWidthLess, kButtonHeight);
    ColumnFlowLayout::followWidth(button);
    connect(button, &QPushButton::clicked, this,
            platform::guarded([this, button] { ImagingButtonClick(button); }));
    if (QLayout* flow = FlowPanel1->layout())
        flow->addWidget(button);
}

void TForm1::ImagingButtonClick(QObject* sender) {
    const auto* button = qobject_cast<QPushButton*>(sender);
    if (!button)
        return;
    // Maps the label back to a short key; an unknown label gives position -1, and value() then
    // yields an empty key. With it, no launcher system is found and only the reset runs.
    const qsizetype position = systemLongNames.indexOf(button->text());
    LoadImagingSystem(systemShortNames.value(position), 0, 0);
}

void ClientToolsRun::LoadImagingSystem(const QString& shortKey, int index, int lastIndex) {
    WriteLog(kStartLoading + shortKey);
    const PatientFields patient = readPatientFields(iniFileName, shortKey);
    showLabel4(shortKey + u':' + patient.id);
    if (const LauncherSystem* system = findLauncherSystem(shortKey))
        carryOutHandover(buildHandover(*system, patient), [this](const QString& line) { addMemoLine(line); });
    // Only the last system of a run resets the program, so a batch does not reset between loads.
    if (index == lastIndex)
        resetProgram();
}

} // namespace clienttools
