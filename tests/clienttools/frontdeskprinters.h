#pragma once

#include "platform/printers.h"

#include <QStringList>

// Two printers, "Front Desk" the default, for the window tests that list and pick printers.
class FrontDeskPrinters final : public platform::Printers {
public:
    QStringList names() override { return {QStringLiteral("Front Desk"), QStringLiteral("Card Printer")}; }
    QString defaultPrinter() override { return QStringLiteral("Front Desk"); }
};
