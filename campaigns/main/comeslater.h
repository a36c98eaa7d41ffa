#pragma once

#include <QDialog>

namespace campaigns {

// A plain window saying that a part of the program comes in a later version; it does nothing else.
class ComesLaterWindow : public QDialog {
    Q_OBJECT
public:
    ComesLaterWindow(const QString& caption, const QString& text, QWidget* parent);
};

} // namespace campaigns
