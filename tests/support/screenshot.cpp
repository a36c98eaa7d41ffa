/*
 * Grabs the widget's rendering after processing pending events and saves it, the file ending
 * picking the format; prints the path, or an error to stderr.
 */
#include "screenshot.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

bool saveScreenshot(QWidget* window, const QString& folder, const QString& fileName) {
    QCoreApplication::processEvents();
    const QString path = folder + u'/' + fileName;
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}
