#include "platform/placeholder.h"

int main(int argc, char** argv) {
    return platform::runNotBuiltYetWindow(argc, argv, QStringLiteral("UDA Tracker for Orivex"));
}
