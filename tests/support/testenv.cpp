#include "testenv.h"

#include <gtest/gtest.h>

#include <QDir>

namespace testenv {

QString homeDir() { return QDir::homePath(); }

QString service(const char* variable, const char* serviceName) {
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        ADD_FAILURE() << "This test needs " << serviceName << " (" << variable
                      << " is not set); run it through ./dev test, which starts the services.";
    return value;
}

bool hasService(const char* variable) { return !qEnvironmentVariableIsEmpty(variable); }

} // namespace testenv
