#pragma once

#include "scratchdatabase.h"

#include <QString>

// Practices and campaigns the Campaign Manager tests share. Campaign 1 "Nov18 Newsletter"
// has 10 SMS sent, 5 SMS read, 2 emails sent, 7 emails read (opened on Jan 28 (2), Jan 30 and
// Feb 1 (3), Feb 3), 1 bounced and 3 letters sent; campaign 2 has no mailings.
void seedCampaigns(ScratchDatabase& db, int practices);

// Writes the settings file into the Documents folder of the test's home.
void writeSettingsFile(const QString& text);
// The settings that lead to the scratch database (and a web server address, unused unless asked).
QString settingsFor(const ScratchDatabase& db, const QString& webServer = QStringLiteral("127.0.0.1:8282"));
