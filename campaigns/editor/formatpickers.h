#pragma once

#include "campaigns/editor/htmlcontrols.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>

class QComboBox;
class QWidget;

namespace campaigns {

// The second tool bar's four pickers: font name, font size in points, text colour and
// background colour ("None" first). Every pick the user makes is reported exactly once, a
// colour picked again included; following the caret never reports one. Needs no web engine.
class FormatPickers : public QObject {
    Q_OBJECT
public:
    // The pickers are made as children of parent, named as the form names them.
    explicit FormatPickers(QWidget* parent);

    QComboBox* const FontCombo;
    QComboBox* const FontSizeCombo;
    QComboBox* const ColorCombo;
    QComboBox* const BGColorCombo;

    // The handlers a pick calls, with the text picked (font name, size in points).
    std::function<void(const QString&)> onFontName;
    std::function<void(const QString&)> onFontSize;
    std::function<void()> onColor;
    std::function<void()> onBackground;

    // The colours the drop-downs show; an invalid colour for the background's "None".
    QColor color() const;
    QColor background() const;

    // Brings the pickers in line with the style at the caret, without reporting a pick.
    void follow(const CaretStyle& style);
    // The installed fonts, read when first needed (reading them is slow).
    void fillFonts();
};

} // namespace campaigns
