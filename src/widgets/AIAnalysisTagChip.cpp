#include "widgets/AIAnalysisTagChip.h"

#include "widgets/SharedColors.h"

namespace tavrin {

AIAnalysisTagChip::AIAnalysisTagChip(const AIAnalysisTag& tag, std::function<void()> onDelete, QWidget* parent)
    : CapsuleChip(tag.label, parent), tag_(tag) {
    const QColor c = scoreColor();
    setColors(SharedColors::withOpacity(c, 0.18), SharedColors::withOpacity(c, 0.55), c, c);
    setRemoveButtonVisible(static_cast<bool>(onDelete));
    setOnDelete(std::move(onDelete));
}

QColor AIAnalysisTagChip::scoreColor(double score) {
    // Written as comparisons that fail for NaN, so a score that is not a number is red.
    if (score >= 0.5) {
        return SharedColors::green();
    }
    if (score >= 0.3) {
        return SharedColors::orange();
    }
    return SharedColors::red();
}

} // namespace tavrin

#include "moc_AIAnalysisTagChip.cpp"
