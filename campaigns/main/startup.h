#pragma once

#include <memory>

namespace campaigns {

class TDataModule2;
class TDocEditor;
class TForm1;

// The program once started: its data module and main window, in the order they were made.
struct CampaignManager {
    std::unique_ptr<TDataModule2> data;
    std::unique_ptr<TForm1> form;
    // The editor window made hidden at start-up and never shown. It is kept here rather than
    // among the main window's children, whose controls are found by name.
    std::unique_ptr<TDocEditor> docEditor;
    ~CampaignManager();
};

// Start-up up to the shown window: the data module reads the settings and connects, then
// the main window checks that it runs alone and within Orivex and lists the practices.
// Null when the program ends instead (its message has been shown and the end asked for).
std::unique_ptr<CampaignManager> startCampaignManager();

// The whole program: application, start-up and event loop; returns the exit code.
int runCampaignManager(int& argc, char** argv);

} // namespace campaigns
