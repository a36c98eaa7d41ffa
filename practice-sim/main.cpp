// practice-sim: the stand-in practice system. "serve" runs the web server; "generate"
// writes practice data (see generate.h).
#include "server.h"

#ifdef PRACTICE_SIM_HAS_GENERATE
#include "generate.h"
#endif

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    // Each subcommand gets the arguments from its own name on, so its argv[0] is the name.
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0)
        return runServe(argc - 1, argv + 1);
#ifdef PRACTICE_SIM_HAS_GENERATE
    if (argc >= 2 && std::strcmp(argv[1], "generate") == 0)
        return runGenerate(argc - 1, argv + 1);
#endif
    std::cerr << "usage: practice-sim serve ... | practice-sim generate ...\n";
    return 2;
}
