#include "ui/mainform.h"

#include "platform/guard.h"
#include "platform/printers.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include <exception>

namespace clienttools {

void TForm1::listPrinters() {
    struct Listing {
        QStringList names;
        std::exception_ptr failure;
    };
    auto listing = std::make_shared<Listing>();
    // The thread keeps the printers object alive even if it is replaced meanwhile.
    printerListing.reset(QThread::create([source = platform::sharedPrinters(), listing] {
        try {
            listing->names = source->names();
        } catch (...) {
            listing->failure = std::current_exception(); // shown by the window's guard below
        }
    }));
    connect(printerListing.get(), &QThread::finished, this, [this, listing] {
        platform::guard([&] {
            if (listing->failure)
                std::rethrow_exception(listing->failure);
            ListBoxPrinters->addItems(listing->names);
        });
    });
    printerListing->start();
}

void TForm1::endPrinterListing() {
    if (!printerListing)
        return;
    // The read gives up after kCupsAnswerLimitMs; the margin covers loading the CUPS library.
    if (!printerListing->wait(QDeadlineTimer(platform::kCupsAnswerLimitMs + 2000))) {
        // Destroying a running thread ends the process; one that overran its bound is left to
        // the process's end rather than taking the window's closing down with it.
        (void)printerListing.release();
    }
    printerListing.reset();
}

void TForm1::buildPrintersPage(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    auto* top = new QGridLayout;
    top->setColumnStretch(0, 1);
    top->setColumnStretch(2, 1);
    auto* printersLabel = new QLabel(QStringLiteral("Default printer"), page);
    top->addWidget(printersLabel, 0, 0);
    ListBoxPrinters = new QListWidget(page);
    ListBoxPrinters->setObjectName(QStringLiteral("ListBoxPrinters"));
    // A screen reader reads each control by the label beside it; a list reads no buddy.
    printersLabel->setBuddy(ListBoxPrinters);
    ListBoxPrinters->setAccessibleName(printersLabel->text());
    top->addWidget(ListBoxPrinters, 1, 0, 7, 1);
    // The controls beside the list keep their natural height; the list takes the rest.
    top->setRowStretch(7, 1);

    Button2 = new QPushButton(QStringLiteral("Set &Appointment Default"), page);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button3 = new QPushButton(QStringLiteral("Set &Receipt Default"), page);
    Button3->setObjectName(QStringLiteral("Button3"));
    top->addWidget(Button2, 1, 1, 1, 2);
    top->addWidget(Button3, 2, 1, 1, 2);

    auto* apptLabel = new QLabel(QStringLiteral("Appointment default:"), page);
    LabelApptDefault = new QLabel(page);
    LabelApptDefault->setObjectName(QStringLiteral("LabelApptDefault"));
    auto* receiptLabel = new QLabel(QStringLiteral("Receipt default:"), page);
    LabelReceiptDefault = new QLabel(page);
    LabelReceiptDefault->setObjectName(QStringLiteral("LabelReceiptDefault"));
    top->addWidget(apptLabel, 3, 1);
    top->addWidget(LabelApptDefault, 3, 2);
    top->addWidget(receiptLabel, 4, 1);
    top->addWidget(LabelReceiptDefault, 4, 2);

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
    // What is typed is what is stored, letter by letter: no completion to an item, and a
    // typed text is never added to the two items.
    for (QComboBox* box : {ComboBoxApptType, ComboBoxReceiptType}) {
        box->setCompleter(nullptr);
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    auto* apptTypeLabel = new QLabel(QStringLiteral("Appt type:"), page);
    apptTypeLabel->setBuddy(ComboBoxApptType);
    auto* receiptTypeLabel = new QLabel(QStringLiteral("Receipt type:"), page);
    receiptTypeLabel->setBuddy(ComboBoxReceiptType);
    top->addWidget(apptTypeLabel, 5, 1);
    top->addWidget(ComboBoxApptType, 5, 2);
    top->addWidget(receiptTypeLabel, 6, 1);
    top->addWidget(ComboBoxReceiptType, 6, 2);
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
    ColorButton2->setAccessibleDescription(QStringLiteral("Prints the page shown above once more"));
    layout->addWidget(ColorButton2, 0, Qt::AlignRight);
    connect(ColorButton2, &QPushButton::clicked, this, platform::guarded(this, &TForm1::ColorButton2Click));

    connect(Button2, &QPushButton::clicked, this, platform::guarded(this, &TForm1::Button2Click));
    connect(Button3, &QPushButton::clicked, this, platform::guarded(this, &TForm1::Button3Click));
    // Every change of text, chosen or typed, is stored at once.
    connect(ComboBoxApptType, &QComboBox::currentTextChanged, this,
            platform::guarded(this, &TForm1::ComboBoxApptTypeChange));
    connect(ComboBoxReceiptType, &QComboBox::currentTextChanged, this,
            platform::guarded(this, &TForm1::ComboBoxReceiptTypeChange));
}

} // namespace clienttools
