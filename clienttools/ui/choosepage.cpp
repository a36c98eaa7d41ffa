/*
 * Builds the page for choosing an imaging system. It holds a check box bound to the
 * imaging_autoload value above a yellow panel that stretches over the rest of the page. Each time
 * the page is shown, TabSheet19Show refills it from the store.
 */
#include "ui/mainform.h"

#include "imaging/flowpanel.h"

#include "settings/settings.h"

#include "platform/guard.h"

#include <QCheckBox>
#include <QVBoxLayout>

namespace clienttools {

void TForm1::buildChoosePage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    CheckBox_imaging_autoload =
        new QCheckBox(QStringLiteral("&Automatically load all imaging systems"), page);
    CheckBox_imaging_autoload->setObjectName(QStringLiteral("CheckBox_imaging_autoload"));
    layout->addWidget(CheckBox_imaging_autoload);
    connect(CheckBox_imaging_autoload, &QCheckBox::toggled, this,
            platform::guarded(this, &TForm1::CheckBox_imaging_autoloadClick));
    onShow(page, [this] { TabSheet19Show(); });
    // giveInitialFocus looks for the first button inside this panel when the run has imaging
    // buttons.
    FlowPanel1 = new FlowPanel(page);
    FlowPanel1->setObjectName(QStringLiteral("FlowPanel1"));
    FlowPanel1->setAutoFillBackground(true);
    QPalette palette = FlowPanel1->palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    FlowPanel1->setPalette(palette);
    layout->addWidget(FlowPanel1, 1);
}

void TForm1::CheckBox_imaging_autoloadClick() {
    CheckBoxClick(CheckBox_imaging_autoload, setting::imagingAutoload);
}

} // namespace clienttools
