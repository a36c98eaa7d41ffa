#include "ui/mainform.h"

#include "platform/dialogs.h"

namespace clienttools {

void TForm1::RunImagingAction() {
    platform::dialogs().showMessage(QStringLiteral("Imaging is not built yet."));
}

} // namespace clienttools
