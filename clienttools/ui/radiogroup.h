#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

namespace clienttools {

// A titled group of radio buttons chosen by position. Selecting an entry, by the user or
// through setItemIndex, emits itemClicked; clearing the choice does not.
class RadioGroup : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    // The selected entry, or -1 when none is.
    int itemIndex() const;
    // -1 (or any negative number) clears the choice.
    void setItemIndex(int index);
    int itemCount() const;

Q_SIGNALS:
    void itemClicked();

private:
    QButtonGroup* buttons_;
};

} // namespace clienttools
