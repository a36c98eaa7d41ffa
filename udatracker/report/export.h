#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QWidget;

namespace udatracker {

// A grid as CSV: the header texts, then every row as the grid shows it; fields holding a
// comma, a quote or a line break are quoted, lines end in CR LF (as spreadsheets expect).
QByteArray gridCsv(const QAbstractItemModel& model, const QList<QStringList>& extraSections = {});

// Writes the bytes to the file whole or not at all; IoError naming the file when it fails.
void saveFile(const QString& path, const QByteArray& bytes);
// Saves what the widget shows as a PNG picture; IoError naming the file when it fails.
void savePicture(QWidget* widget, const QString& path);

} // namespace udatracker
