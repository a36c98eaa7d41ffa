#include "ui/mainform.h"

#include <QVBoxLayout>

namespace clienttools {

void TForm1::buildChoosePage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    FlowPanel1 = new QWidget(page);
    FlowPanel1->setObjectName(QStringLiteral("FlowPanel1"));
    FlowPanel1->setAutoFillBackground(true);
    QPalette palette = FlowPanel1->palette();
    palette.setColor(QPalette::Window, Qt::yellow);
    FlowPanel1->setPalette(palette);
    layout->addWidget(FlowPanel1, 1);
}

} // namespace clienttools
