#pragma once

#include <QString>

#include <memory>

namespace httplib {
class Server;
}

// "practice-sim serve": the stand-in practice web server. argv[0] is "serve"; returns the
// process exit code.
int runServe(int argc, char** argv);

// The stand-in's handlers on a library server, serving dataDir without a database and with
// requested failures answered at once; the handlers live as long as the returned object.
// The request fuzzer drives them without a socket.
std::shared_ptr<void> installPracticeHandlers(httplib::Server& server, const QString& dataDir);
