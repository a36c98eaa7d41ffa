#pragma once

// "practice-sim serve": the stand-in practice web server. argv[0] is "serve"; returns the
// process exit code.
int runServe(int argc, char** argv);
