// Preloaded (LD_PRELOAD) into an installed program by the package check. It works through the
// steps that ORIVEX_CLICK names, comma-separated, each as soon as its window is shown:
// "WINDOW/BUTTON" presses a button (enabling it first: the check only wants the program's own
// code behind it to run, such as loading a module from beside the executable; a button inside
// a part that is off waits until it is on), and
// "WINDOW/COMBOBOX=N" picks item N of a drop-down once it has that many (what a person chooses
// before the window lets them go on). WINDOW, BUTTON and COMBOBOX are object names.

#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

template <class W> W* shownControl(const QString& path) {
    const QString window = path.section(u'/', 0, 0);
    const QString name = path.section(u'/', 1);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == window && top->isVisible())
            return top->findChild<W*>(name);
    }
    return nullptr;
}

// Does the step, or says that it cannot be done yet.
bool doStep(const QString& step) {
    if (step.contains(u'=')) {
        const int item = step.section(u'=', 1).toInt();
        QComboBox* list = shownControl<QComboBox>(step.section(u'=', 0, 0));
        if (!list || list->count() <= item)
            return false;
        QTextStream(stderr) << "[clicker] choosing item " << item << " of " << step << Qt::endl;
        list->setCurrentIndex(item);
        return true;
    }
    QAbstractButton* button = shownControl<QAbstractButton>(step);
    if (!button)
        return false;
    button->setEnabled(true);
    // Still off while a part around it is (a window that wants a choice first): wait.
    if (!button->isEnabled())
        return false;
    QTextStream(stderr) << "[clicker] pressing " << step << Qt::endl;
    button->click();
    return true;
}

void startClicking() {
    auto pending =
        std::make_shared<QStringList>(qEnvironmentVariable("ORIVEX_CLICK").split(u',', Qt::SkipEmptyParts));
    if (pending->isEmpty())
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pending] {
        if (pending->isEmpty()) {
            timer->stop();
            return;
        }
        // Taken off first: a button may open a modal window whose loop runs this again.
        const QString step = pending->takeFirst();
        if (!doStep(step))
            pending->prepend(step);
    });
    timer->start(200);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startClicking)
