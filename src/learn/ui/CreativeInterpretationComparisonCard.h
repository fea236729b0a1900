#pragma once

#include "learn/data/LearnInterpretationResult.h"
#include "widgets/SectionCard.h"

#include <optional>

namespace tavrin {

class CreativeInterpretationImageCard;

// The "Preview" card: the edited file beside the interpreted preview, or "Source missing".
class CreativeInterpretationComparisonCard : public SectionCard {
    Q_OBJECT
public:
    // `interpretationRoot`: the Learn interpretation folder, the only place the interpreted
    // preview is read from.
    CreativeInterpretationComparisonCard(const LearnInterpretationResult& result,
                                         const std::optional<QString>& editedImagePath, double previewHeight,
                                         const QString& interpretationRoot, QWidget* parent = nullptr);

    void setPreviewHeight(double height);
    CreativeInterpretationImageCard* editedCard() const { return edited_; }
    CreativeInterpretationImageCard* interpretedCard() const { return interpreted_; }

private:
    CreativeInterpretationImageCard* edited_ = nullptr;
    CreativeInterpretationImageCard* interpreted_ = nullptr;
};

} // namespace tavrin
