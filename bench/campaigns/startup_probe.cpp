// The Campaign Manager's start-up up to its first painted window, then exit: "with" runs the
// program's own start-up (the hidden document editor included), "without" the same steps
// without the editor. The benchmark times whole runs of both.
//   campaigns_startup_probe with|without
#include "campaigns/data/datamodule.h"
#include "campaigns/main/mainform.h"
#include "campaigns/main/startup.h"

#include <QApplication>
#include <QEvent>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Ends the program once the window has painted.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "with") != 0 && std::strcmp(argv[1], "without") != 0)) {
        std::fprintf(stderr, "usage: campaigns_startup_probe with|without\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(campaigns::kApplicationTitle);
    std::unique_ptr<campaigns::CampaignManager> program;
    std::unique_ptr<campaigns::TDataModule2> data;
    std::unique_ptr<campaigns::TForm1> form;
    QWidget* window = nullptr;
    if (std::strcmp(argv[1], "with") == 0) {
        program = campaigns::startCampaignManager();
        if (!program)
            return 1;
        window = program->form.get();
    } else {
        data = std::make_unique<campaigns::TDataModule2>();
        if (!data->DataModuleCreate())
            return 1;
        form = std::make_unique<campaigns::TForm1>(*data);
        if (!form->FormCreate())
            return 1;
        window = form.get();
    }
    FirstPaint paint;
    window->installEventFilter(&paint);
    window->show();
    return QApplication::exec();
}
