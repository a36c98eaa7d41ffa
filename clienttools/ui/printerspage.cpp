#include "ui/mainform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace clienttools {

void TForm1::buildPrintersPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Default printer"), page), 0, 0);
    ListBoxPrinters = new QListWidget(page);
    ListBoxPrinters->setObjectName(QStringLiteral("ListBoxPrinters"));
    top->addWidget(ListBoxPrinters, 1, 0, 4, 1);

    auto* apptLabel = new QLabel(QStringLiteral("Appointment default:"), page);
    LabelApptDefault = new QLabel(page);
    LabelApptDefault->setObjectName(QStringLiteral("LabelApptDefault"));
    auto* receiptLabel = new QLabel(QStringLiteral("Receipt default:"), page);
    LabelReceiptDefault = new QLabel(page);
    LabelReceiptDefault->setObjectName(QStringLiteral("LabelReceiptDefault"));
    top->addWidget(apptLabel, 1, 1);
    top->addWidget(LabelApptDefault, 1, 2);
    top->addWidget(receiptLabel, 2, 1);
    top->addWidget(LabelReceiptDefault, 2, 2);

    const QStringList types = {QStringLiteral("Normal"), QStringLiteral("Dedicated")};
    ComboBoxApptType = new QComboBox(page);
    ComboBoxApptType->setObjectName(QStringLiteral("ComboBoxApptType"));
    ComboBoxApptType->setEditable(true);
    ComboBoxApptType->addItems(types);
    ComboBoxApptType->setCurrentIndex(-1);
    ComboBoxReceiptType = new QComboBox(page);
    ComboBoxReceiptType->setObjectName(QStringLiteral("ComboBoxReceiptType"));
    ComboBoxReceiptType->setEditable(true);
    ComboBoxReceiptType->addItems(types);
    ComboBoxReceiptType->setCurrentIndex(-1);
    top->addWidget(new QLabel(QStringLiteral("Appt type:"), page), 3, 1);
    top->addWidget(ComboBoxApptType, 3, 2);
    top->addWidget(new QLabel(QStringLiteral("Receipt type:"), page), 4, 1);
    top->addWidget(ComboBoxReceiptType, 4, 2);
    layout->addLayout(top);

    PanelBrowser = new QWidget(page);
    PanelBrowser->setObjectName(QStringLiteral("PanelBrowser"));
    layout->addWidget(PanelBrowser, 1);
    ColorButton2 = new QPushButton(QStringLiteral("Print Again"), page);
    ColorButton2->setObjectName(QStringLiteral("ColorButton2"));
    QFont bold(QStringLiteral("Tahoma"));
    bold.setPixelSize(19);
    bold.setBold(true);
    ColorButton2->setFont(bold);
    layout->addWidget(ColorButton2, 0, Qt::AlignRight);
}

} // namespace clienttools
