/*
 * Builds the Config page. It holds two check boxes that write the logging_enabled and server_ssl
 * values through CheckBoxClick on every toggle. Below them is the memo that gets the run's command
 * line and later lines through addMemoLine. Showing the page refills the boxes through
 * TabSheet2Show.
 */
#include "ui/mainform.h"

#include "settings/settings.h"

#include "platform/guard.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace clienttools {

void TForm1::buildConfigPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    CheckBoxLogging = new QCheckBox(QStringLiteral("Write actions to &log file"), page);
    CheckBoxLogging->setObjectName(QStringLiteral("CheckBoxLogging"));
    CheckBoxSSL = new QCheckBox(QStringLiteral("Server uses &SSL"), page);
    CheckBoxSSL->setObjectName(QStringLiteral("CheckBoxSSL"));
    layout->addWidget(CheckBoxLogging);
    layout->addWidget(CheckBoxSSL);
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Nothing reads the memo, so Tab moves on rather than typing a tab into it.
    Memo1->setTabChangesFocus(true);
    Memo1->setAccessibleName(QStringLiteral("Run details"));
    Memo1->setAccessibleDescription(QStringLiteral(
        "The command line of this run and the lines added by printing and imaging hand-overs"));
    // Stretch 1 gives the memo all the height the two check boxes leave.
    layout->addWidget(Memo1, 1);

    // toggled also fires when a box is set from code, so a load that changes a box's state also
    // goes through CheckBoxClick.
    connect(CheckBoxLogging, &QCheckBox::toggled, this,
            platform::guarded(this, &TForm1::CheckBoxLoggingClick));
    connect(CheckBoxSSL, &QCheckBox::toggled, this, platform::guarded(this, &TForm1::CheckBoxSSLClick));
    onShow(page, [this] { TabSheet2Show(); });
}

void TForm1::CheckBoxLoggingClick() {
    CheckBoxClick(CheckBoxLogging, setting::loggingEnabled);
}

void TForm1::CheckBoxSSLClick() {
    CheckBoxClick(CheckBoxSSL, setting::serverSsl);
}

} // namespace clienttools
