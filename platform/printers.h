#pragma once

#include "platform/error.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// The printers of the user and the user's default printer.
class Printers {
public:
    virtual ~Printers() = default;
    // Every printer installed for the user, in the order the print system lists them.
    virtual QStringList names() = 0;
    // The user's default printer; empty when there is none.
    virtual QString defaultPrinter() = 0;
};

Printers& printers();
void setPrinters(std::unique_ptr<Printers> replacement);
std::unique_ptr<Printers> makeCupsPrinters();

} // namespace platform
