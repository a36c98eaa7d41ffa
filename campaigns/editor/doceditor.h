#pragma once

#include "campaigns/main/comeslater.h"

namespace campaigns {

// The document editor window; for now it only says that the editor comes later.
class TDocEditor : public ComesLaterWindow {
    Q_OBJECT
public:
    explicit TDocEditor(QWidget* owner);
    QString SelectedPractice;
};

} // namespace campaigns
