#pragma once

#include "widgets/CapsuleLabel.h"

namespace tavrin {

// A small word on a capsule in the guide's header card.
class GuideBadge final : public CapsuleLabel {
    Q_OBJECT
public:
    explicit GuideBadge(const QString& text, QWidget* parent = nullptr);
};

} // namespace tavrin
