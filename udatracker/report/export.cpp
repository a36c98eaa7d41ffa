/*
 * Turns an item model into CSV bytes and writes files. Each header cell and each cell's display
 * text is quoted where needed and lines are joined with CR LF. Optional extra lines follow after a
 * blank line. Every write goes through platform::replaceFile. A widget's picture is encoded to PNG
 * in memory first, so nothing is written when encoding fails.
 */
#include "udatracker/report/export.h"

#include "platform/error.h"
#include "platform/safefile.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QPixmap>
#include <QWidget>

namespace udatracker {

namespace {

QString csvField(const QString& text) {
    // A field without a comma, quote, CR or LF goes out as it stands; otherwise quotes are doubled
    // and the whole is wrapped, so a"b becomes "a""b".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString csvLine(const QStringList& fields) {
    QStringList out;
    for (const QString& f : fields)
        out << csvField(f);
    return out.join(u',') + QStringLiteral("\r\n");
}

} // namespace

QByteArray gridCsv(const QAbstractItemModel& model, const QList<QStringList>& extraSections) {
    QString text;
    QStringList header;
    // Header and data rows both use the model's column count, so every grid line has the same
    // number of fields.
    for (int c = 0; c < model.columnCount(); ++c)
        header << model.headerData(c, Qt::Horizontal).toString();
    text += csvLine(header);
    for (int r = 0; r < model.rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < model.columnCount(); ++c)
            fields << model.data(model.index(r, c)).toString();
        text += csvLine(fields);
    }
    // Further figures follow after an empty line, one per line.
    if (!extraSections.isEmpty())
        text += QStringLiteral("\r\n");
    for (const QStringList& line : extraSections)
        text += csvLine(line);
    // toUtf8 writes no byte-order mark.
    return text.toUtf8();
}

// A link standing at the chosen name is replaced, never written through.
void saveFile(const QString& path, const QByteArray& bytes) {
    platform::replaceFile(path, bytes);
}

void savePicture(QWidget* widget, const QString& path) {
    QByteArray png;
    {
        QPixmap picture = widget->grab();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A failed encoding throws before saveFile is reached, leaving any file at the path
        // untouched.
        if (!picture.save(&buffer, "PNG"))
            throw platform::IoError(QStringLiteral("Cannot make a picture of the chart for %1").arg(path));
        png = bytes;
    }
    saveFile(path, png);
}

} // namespace udatracker
