/*
 * Passes the command line to runCampaignManager and returns its result as the process exit status.
 */
#include "campaigns/main/startup.h"

int main(int argc, char** argv) {
    return campaigns::runCampaignManager(argc, argv);
}
