#include "campaigns/main/startup.h"

#include "campaigns/data/datamodule.h"
#include "campaigns/editor/doceditor.h"
#include "campaigns/main/mainform.h"
#include "platform/dialogs.h"
#include "platform/guard.h"
#include "platform/processend.h"
#include "platform/session.h"
#include "platform/tlstrust.h"

#include <QApplication>

namespace campaigns {

CampaignManager::~CampaignManager() = default;

std::unique_ptr<CampaignManager> startCampaignManager() {
    auto program = std::make_unique<CampaignManager>();
    program->data = std::make_unique<TDataModule2>();
    bool connected = false;
    platform::guard([&] { connected = program->data->DataModuleCreate(); });
    if (!connected) {
        // A refused connection has been shown by the guard; there is no retry.
        platform::processEnd().exit(1);
        return nullptr;
    }
    program->form = std::make_unique<TForm1>(*program->data);
    if (!program->form->FormCreate())
        return nullptr;
    // Its creation reads the merge fields; its web controls wait until a window is shown.
    program->docEditor = std::make_unique<TDocEditor>(*program->data, nullptr);
    platform::guard([&] { program->docEditor->FormCreate(); });
    return program;
}

int runCampaignManager(int& argc, char** argv) {
    const auto app = platform::makeApplication(
        argc, argv, {QStringLiteral("ovAdmin"), kApplicationTitle, QStringLiteral("orivex-campaigns")},
        platform::DisplayPreference::Wayland);
    if (!app)
        return 1;
    // A person is at the window: an unknown server certificate may be asked about.
    platform::setTrustPromptsAllowed(true);
    const auto program = startCampaignManager();
    if (!program)
        return 1;
    program->form->show();
    return QApplication::exec();
}

} // namespace campaigns
