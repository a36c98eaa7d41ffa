/*
 * Entry point: passes argc and argv to runUdaTracker and returns its exit code.
 */
#include "udatracker/app/startup.h"

int main(int argc, char** argv) {
    return udatracker::runUdaTracker(argc, argv);
}
