/*
 * Builds a dialog with one message: the caption becomes its title, the text sits in a word-wrapped
 * label, and an OK button's accepted signal closes it through accept. Every widget is a child of
 * the dialog, which owns and deletes them.
 */
#include "campaigns/main/comeslater.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace campaigns {

ComesLaterWindow::ComesLaterWindow(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("ComesLater"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("ComesLaterText"));
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(380, 120);
}

} // namespace campaigns
