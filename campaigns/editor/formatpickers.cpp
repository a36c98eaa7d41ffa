#include "campaigns/editor/formatpickers.h"

#include "campaigns/editor/documentrules.h"
#include "platform/guard.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>

namespace campaigns {

namespace {

// The text colours offered; the background list begins with "None".
const struct NamedColour {
    const char* name;
    QRgb rgb;
} kColours[] = {
    {"Black", 0x000000}, {"White", 0xFFFFFF},  {"Grey", 0x808080},   {"Silver", 0xC0C0C0},
    {"Red", 0xFF0000},   {"Maroon", 0x800000}, {"Orange", 0xFFA500}, {"Yellow", 0xFFFF00},
    {"Green", 0x008000}, {"Lime", 0x00FF00},   {"Teal", 0x008080},   {"Aqua", 0x00FFFF},
    {"Blue", 0x0000FF},  {"Navy", 0x000080},   {"Purple", 0x800080}, {"Fuchsia", 0xFF00FF},
};

const int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

QIcon swatch(const QColor& colour) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::gray);
    painter.setBrush(colour.isValid() ? QBrush(colour) : QBrush(Qt::white, Qt::BDiagPattern));
    painter.drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
}

// Shows the colour in the drop-down, adding it when it is not one of the list's.
void showColour(QComboBox* combo, const QColor& colour) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).value<QColor>() == colour) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->addItem(swatch(colour), colour.name(), colour);
    combo->setCurrentIndex(combo->count() - 1);
}

QComboBox* typedPicker(const char* name, const QString& placeholder, int width, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->lineEdit()->setPlaceholderText(placeholder);
    combo->setToolTip(placeholder);
    combo->setAccessibleName(placeholder);
    combo->setMinimumWidth(width);
    return combo;
}

QComboBox* colourPicker(const char* name, const QString& accessibleName, bool withNone, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setAccessibleName(accessibleName);
    if (withNone)
        combo->addItem(swatch(QColor()), QStringLiteral("None"), QColor());
    for (const NamedColour& c : kColours) {
        const QColor colour = QColor::fromRgb(c.rgb);
        combo->addItem(swatch(colour), QString::fromLatin1(c.name), colour);
    }
    combo->setCurrentIndex(-1);
    return combo;
}

} // namespace

FormatPickers::FormatPickers(QWidget* parent)
    : QObject(parent), FontCombo(typedPicker("FontCombo", QStringLiteral("Font Name"), 180, parent)),
      FontSizeCombo(typedPicker("FontSizeCombo", QStringLiteral("Font Size"), 80, parent)),
      ColorCombo(colourPicker("ColorCombo", QStringLiteral("Text colour"), false, parent)),
      BGColorCombo(colourPicker("BGColorCombo", QStringLiteral("Background colour"), true, parent)) {
    FontCombo->setCurrentIndex(-1);
    for (int size : kFontSizes)
        FontSizeCombo->addItem(QString::number(size));
    FontSizeCombo->setCurrentIndex(-1);

    // A typed picker reports a pick from its list and Return in its box, also when the text
    // is the one shown (the box reports nothing then on its own); Return often reports it
    // twice, so a pick is applied once, after the key press.
    const auto applyOnce = [this](QComboBox* picker,
                                  std::function<void(const QString&)> FormatPickers::*handler) {
        const auto picked = [this, picker, handler] {
            if (picker->property("pickPending").toBool())
                return;
            picker->setProperty("pickPending", true);
            QMetaObject::invokeMethod(
                this,
                [this, picker, handler] {
                    picker->setProperty("pickPending", false);
                    if (this->*handler)
                        platform::guard([&] { (this->*handler)(picker->currentText()); });
                },
                Qt::QueuedConnection);
        };
        connect(picker, &QComboBox::textActivated, this, picked);
        connect(picker->lineEdit(), &QLineEdit::returnPressed, this, picked);
    };
    applyOnce(FontCombo, &FormatPickers::onFontName);
    applyOnce(FontSizeCombo, &FormatPickers::onFontSize);
    // A colour drop-down reports each pick once (activated), whether or not it changes what
    // the drop-down shows: picking the colour shown applies it to the whole selection.
    connect(ColorCombo, &QComboBox::activated, this, platform::guarded([this] {
                if (onColor)
                    onColor();
            }));
    connect(BGColorCombo, &QComboBox::activated, this, platform::guarded([this] {
                if (onBackground)
                    onBackground();
            }));
}

QColor FormatPickers::color() const {
    return ColorCombo->currentData().value<QColor>();
}

QColor FormatPickers::background() const {
    return BGColorCombo->currentData().value<QColor>();
}

void FormatPickers::follow(const CaretStyle& style) {
    // Programmatic changes report no pick; the blockers also keep other listeners quiet.
    const QSignalBlocker font(FontCombo), size(FontSizeCombo), colour(ColorCombo), background(BGColorCombo);
    FontCombo->setEditText(style.fontName);
    if (style.color.isValid())
        showColour(ColorCombo, style.color);
    if (style.background.isValid())
        showColour(BGColorCombo, style.background);
    else
        BGColorCombo->setCurrentIndex(0);
    FontSizeCombo->setEditText(QString::number(pixelsToPoints(style.fontSizePx)));
}

void FormatPickers::fillFonts() {
    if (FontCombo->count() > 0)
        return;
    const QSignalBlocker quiet(FontCombo);
    const QString shown = FontCombo->currentText();
    FontCombo->addItems(QFontDatabase::families());
    FontCombo->setCurrentIndex(-1);
    FontCombo->setEditText(shown);
}

} // namespace campaigns
