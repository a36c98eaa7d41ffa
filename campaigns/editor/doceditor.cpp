#include "campaigns/editor/doceditor.h"

namespace campaigns {

TDocEditor::TDocEditor(QWidget* owner)
    : ComesLaterWindow(
          QStringLiteral("Document Editor"),
          QStringLiteral("The document editor comes in a later version of the Campaign Manager."), owner) {
    setObjectName(QStringLiteral("DocEditor"));
}

} // namespace campaigns
