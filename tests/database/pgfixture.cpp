#include "pgfixture.h"

#include "testenv.h"

void PracticeDatabaseTest::SetUp() {
    ORIVEX_REQUIRE_SERVICE(port, "ORIVEX_PG_PORT", "PostgreSQL");
    settings.host = qEnvironmentVariable("ORIVEX_PG_HOST", QStringLiteral("127.0.0.1"));
    settings.port = port.toInt();
    settings.database = qEnvironmentVariable("ORIVEX_PG_DATABASE", QStringLiteral("orivex"));
    settings.user = qEnvironmentVariable("ORIVEX_PG_USER", QStringLiteral("postgres"));
    // The password reaches libpq the way it does for the programs.
    if (qEnvironmentVariableIsEmpty("PGPASSWORD"))
        qputenv("PGPASSWORD", qgetenv("ORIVEX_PG_PASSWORD"));
    // A PGPASSWORD already in the environment is kept, so libpq uses it ahead of the
    // ORIVEX_PG_PASSWORD value.
    db.open(settings);
}
