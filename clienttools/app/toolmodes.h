#pragma once

#include <optional>

namespace clienttools {

// The modes for the practice's IT person, which change nothing on the machine:
//   --check [--json] [-s SERVER]   checks the workstation, one line (or JSON member) per check;
//                                  exit status 0 only when nothing is at fault
//   --dry-run -x ACTION_FILE [-s SERVER]   prints what the action would do, doing none of it
//   both together                  the check, then the dry run (in JSON as member "dryRun")
// Exit status 0 when nothing is at fault, 1 when something is, 2 for a dry run without -x.
// nullopt for every other command line, which runs the program as always.
std::optional<int> runToolMode(int& argc, char** argv);

} // namespace clienttools
