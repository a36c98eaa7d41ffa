#include "ui/mainform.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace clienttools {

void TForm1::buildConfigPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    Memo1 = new QPlainTextEdit(page);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    layout->addWidget(Memo1, 1);
}

} // namespace clienttools
