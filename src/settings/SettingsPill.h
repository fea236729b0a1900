#pragma once

#include "widgets/CapsuleLabel.h"

namespace tavrin {

// A label of the settings header: symbol and text on a translucent capsule. It does nothing.
class SettingsPill final : public CapsuleLabel {
    Q_OBJECT
public:
    SettingsPill(const QString& label, Icon symbol, QWidget* parent = nullptr);
};

} // namespace tavrin
