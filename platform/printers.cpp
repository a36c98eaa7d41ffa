#include "platform/printers.h"

#include <cups/cups.h>

namespace platform {

namespace {

// CUPS destinations, read afresh on every call so that lpoptions changes are seen at once.
class CupsPrinters final : public Printers {
public:
    QStringList names() override {
        QStringList result;
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        for (int i = 0; i < count; ++i)
            if (!dests[i].instance)
                result.append(QString::fromUtf8(dests[i].name));
        cupsFreeDests(count, dests);
        return result;
    }

    QString defaultPrinter() override {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        QString name;
        if (const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, count, dests))
            name = QString::fromUtf8(dest->name);
        cupsFreeDests(count, dests);
        return name;
    }
};

std::unique_ptr<Printers>& current() {
    static std::unique_ptr<Printers> instance;
    return instance;
}

} // namespace

Printers& printers() {
    auto& instance = current();
    if (!instance)
        instance = makeCupsPrinters();
    return *instance;
}

void setPrinters(std::unique_ptr<Printers> replacement) { current() = std::move(replacement); }
std::unique_ptr<Printers> makeCupsPrinters() { return std::make_unique<CupsPrinters>(); }

} // namespace platform
