// The baseline of the imaging benchmark: a Qt Widgets program that creates its application
// and exits.
#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}
