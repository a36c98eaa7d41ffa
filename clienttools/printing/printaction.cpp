#include "ui/mainform.h"

#include "platform/dialogs.h"

namespace clienttools {

void TForm1::printAction(const QString&, const QString&, const QString&) {
    platform::dialogs().showMessage(QStringLiteral("Printing is not built yet."));
}

} // namespace clienttools
