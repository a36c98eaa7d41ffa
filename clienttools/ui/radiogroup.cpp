/*
 * Builds a titled group of radio buttons whose button-group ids are their positions, so itemIndex,
 * setItemIndex and checkedId's -1 for "none" all speak in positions. Only a button turning checked
 * sends itemClicked.
 */
#include "ui/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

namespace clienttools {

RadioGroup::RadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), this);
        buttons_->addButton(button, i);
        layout->addWidget(button);
    }
    // idToggled fires for the button turning off as well as the one turning on; keeping only the
    // checked one gives one itemClicked per selection.
    connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            Q_EMIT itemClicked();
    });
}

int RadioGroup::itemIndex() const {
    return buttons_->checkedId();
}

int RadioGroup::itemCount() const {
    return static_cast<int>(buttons_->buttons().size());
}

void RadioGroup::setItemIndex(int index) {
    if (index >= 0 && index < itemCount()) {
        // Checking the button that is already checked toggles nothing, so no itemClicked follows.
        buttons_->button(index)->setChecked(true);
        return;
    }
    // An exclusive group never unchecks its last button by itself.
    buttons_->setExclusive(false);
    for (QAbstractButton* button : buttons_->buttons())
        button->setChecked(false);
    buttons_->setExclusive(true);
}

} // namespace clienttools
