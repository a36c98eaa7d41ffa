#pragma once

#include <memory>

namespace udatracker {

class TForm1;

// Start-up up to the shown window: single instance, settings, connection, lists and the first
// report. Null when the program ends instead (its message or error has been shown and the end
// asked for).
std::unique_ptr<TForm1> startUdaTracker();

// The whole program: application, start-up and event loop; returns the exit code.
int runUdaTracker(int& argc, char** argv);

} // namespace udatracker
