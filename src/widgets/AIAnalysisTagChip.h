#pragma once

#include "catalog/LibraryAsset.h"
#include "widgets/CapsuleChip.h"

namespace tavrin {

// An AI tag: its label in the score colour (green from 0.5, orange from 0.3, else red; a score
// that is not a number is red), on a capsule of that colour at 18 % with a border at 55 %.
// The remove button appears only when onDelete is given. The score is not shown as text.
class AIAnalysisTagChip : public CapsuleChip {
    Q_OBJECT
public:
    explicit AIAnalysisTagChip(const AIAnalysisTag& tag, std::function<void()> onDelete = {}, QWidget* parent = nullptr);

    const AIAnalysisTag& tag() const { return tag_; }
    QColor scoreColor() const { return scoreColor(tag_.score); }
    static QColor scoreColor(double score);

private:
    AIAnalysisTag tag_;
};

} // namespace tavrin
