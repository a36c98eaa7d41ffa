#pragma once

#include <QString>

class QPushButton;
class QToolButton;
class QWidget;

namespace campaigns {

// Controls of the document editor's window, made alike.
QToolButton* newToolButton(const QString& name, QWidget* parent);
QPushButton* newPushButton(const QString& name, const QString& text, QWidget* parent);
// A host that lays out the one web control put into it later.
QWidget* newHost(const QString& name, QWidget* parent);

} // namespace campaigns
