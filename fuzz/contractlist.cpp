// The UDA Tracker's contract list (the delimited contract numbers of the staff values) on any
// text: the entries come out sorted without regard to case, none empty, none twice.
#include "fuzzcheck.h"

#include "udatracker/app/filters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const QStringList contracts = udatracker::splitContractNumbers(text);
    FUZZ_CHECK(contracts.size() <= text.size());
    for (qsizetype i = 0; i < contracts.size(); ++i) {
        FUZZ_CHECK(!contracts.at(i).isEmpty());
        if (i > 0)
            FUZZ_CHECK(contracts.at(i - 1).compare(contracts.at(i), Qt::CaseInsensitive) < 0);
    }
    return 0;
}
