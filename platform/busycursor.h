#pragma once

namespace platform {

// Shows the wait cursor over every window of the program while busy is true; calls nest. Does
// nothing in a program without windows.
void showBusyCursor(bool busy);

// The wait cursor for the life of the object.
class BusyCursor {
public:
    BusyCursor() { showBusyCursor(true); }
    ~BusyCursor() { showBusyCursor(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace platform
