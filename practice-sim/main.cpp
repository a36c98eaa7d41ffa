// practice-sim: the stand-in practice system. "serve" runs the web server; "generate"
// fills the practice database with a large practice (see generate.h).
#include "generate.h"
#include "server.h"

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    // Each subcommand gets the arguments from its own name on, so its argv[0] is the name.
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0)
        return runServe(argc - 1, argv + 1);
    if (argc >= 2 && std::strcmp(argv[1], "generate") == 0)
        return runGenerate(argc - 1, argv + 1);
    std::cerr << "usage: practice-sim serve ... | practice-sim generate ...\n";
    return 2;
}
