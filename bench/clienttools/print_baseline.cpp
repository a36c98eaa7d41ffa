// The least a print can do: render the page with a bare QWebEnginePage::printToPdf and queue
// the PDF with cupsPrintFile. print_baseline URL PRINTER; exits 0 once the job is queued.
#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QTemporaryFile>
#include <QWebEnginePage>

#include <cups/cups.h>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3)
        return 2;
    QWebEnginePage page;
    const QByteArray printer = args.at(2).toUtf8();
    QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&](bool ok) {
        if (!ok)
            QApplication::exit(3);
        page.printToPdf(
            [&](const QByteArray& pdf) {
                QTemporaryFile file;
                if (pdf.isEmpty() || !file.open() || file.write(pdf) != pdf.size() || !file.flush())
                    QApplication::exit(4);
                else
                    QApplication::exit(cupsPrintFile(printer.constData(),
                                                     file.fileName().toLocal8Bit().constData(), "baseline", 0,
                                                     nullptr) > 0
                                           ? 0
                                           : 5);
            },
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    });
    page.load(QUrl(args.at(1)));
    return QApplication::exec();
}
