// Shows the Client Tools settings window against the store it is given (ORIVEX_REGISTRY or
// the default) and saves each page and a few imaging tabs as a user sees them. Used by the
// demo.
//   clienttools_screenshots OUTPUT_FOLDER
#include "ui/mainform.h"

#include "ui/pagecontrol.h"

#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

namespace {

// Prefixes every output file so the images of this window sort together; for example name config
// is written as clienttools-config.png in folder. Returns what saveScreenshot reports.
bool save(QWidget* window, const QString& folder, const QString& name) {
    return saveScreenshot(window, folder, u"clienttools-" + name + u".png");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Orivex Client Tools"));
    // Exit code 2 marks a usage error, distinct from 1 for a window that could not be exposed or
    // an image that could not be saved.
    if (argc != 2) {
        std::fprintf(stderr, "usage: clienttools_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    clienttools::TForm1 form({QStringLiteral("/usr/bin/OVClientTools")});
    form.show();
    // Grabbing waits until the window is exposed on screen, so each image shows it as a user sees
    // it.
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;

    const std::pair<QWidget*, const char*> pages[] = {{form.TabSheetPrinters, "printers"},
                                                      {form.TabSheetConfig, "config"},
                                                      {form.TabSheetImaging, "imaging"},
                                                      {form.TabSheetChoose, "choose"}};
    for (const auto& [page, name] : pages) {
        form.PageControl1->setCurrentWidget(page);
        if (!save(&form, folder, QString::fromLatin1(name)))
            return 1;
    }
    // The inner tabs belong to the imaging page, so that page is made current once before any of
    // them is selected.
    form.PageControl1->setCurrentWidget(form.TabSheetImaging);
    for (const char* sheet :
         {"TabSheet4", "TabSheet9", "TabSheet16", "TabSheet24", "TabSheet25", "TabSheet29"}) {
        auto* tab = form.PageControl2->findChild<QWidget*>(QString::fromLatin1(sheet));
        // Each sheet is found by its object name and then selected through its index in the inner
        // page control.
        form.PageControl2->setCurrentIndex(form.PageControl2->indexOf(tab));
        // The file name comes from the tab's caption: lower case, spaces removed, slashes turned
        // to dashes, so a caption "A / B" gives tab-a-b.
        const QString name = u"tab-" + form.PageControl2->tabText(form.PageControl2->currentIndex())
                                           .toLower()
                                           .remove(u' ')
                                           .replace(u'/', u'-');
        // The first failed save ends the run with exit code 1, and the remaining tabs are not
        // saved.
        if (!save(&form, folder, name))
            return 1;
    }
    return 0;
}
