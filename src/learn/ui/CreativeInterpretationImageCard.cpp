#include "learn/ui/CreativeInterpretationImageCard.h"

#include "learn/ui/CreativeInterpretationPreviewImage.h"
#include "learn/ui/LearnWidgets.h"
#include "widgets/SharedColors.h"

#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace tavrin {

CreativeInterpretationImageCard::CreativeInterpretationImageCard(const QString& title, const QString& path,
                                                                 const QString& sizeLabel, double previewHeight,
                                                                 const std::optional<QUuid>& reloadToken,
                                                                 const QString& allowedRoot, QWidget* parent)
    : Card(CardLook{SharedColors::underPageBackground(), Qt::transparent, 16}, parent),
      preview_(new CreativeInterpretationPreviewImage) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    column->addWidget(learnview::label(title, TextStyle::caption, QFont::DemiBold, SharedColors::secondaryText()));
    column->addWidget(learnview::label(sizeLabel, TextStyle::caption2, std::nullopt, SharedColors::secondaryText()));
    column->addWidget(preview_);
    setPreviewHeight(previewHeight);
    preview_->setSource(path, reloadToken, allowedRoot);
}

void CreativeInterpretationImageCard::setPreviewHeight(double height) {
    preview_->setFixedHeight(static_cast<int>(std::lround(height)));
}

} // namespace tavrin

#include "moc_CreativeInterpretationImageCard.cpp"
