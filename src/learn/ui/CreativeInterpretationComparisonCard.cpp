#include "learn/ui/CreativeInterpretationComparisonCard.h"

#include "learn/ui/CreativeInterpretationImageCard.h"
#include "widgets/EmptyStateView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// Empty for a size that was never measured (a pair that could not be read).
QString sizeText(qint64 width, qint64 height) {
    if (width == 0 && height == 0) {
        return {};
    }
    return QString::number(width) + QStringLiteral(" x ") + QString::number(height);
}
} // namespace

CreativeInterpretationComparisonCard::CreativeInterpretationComparisonCard(const LearnInterpretationResult& result,
                                                                           const std::optional<QString>& editedImagePath,
                                                                           double previewHeight,
                                                                           const QString& interpretationRoot,
                                                                           QWidget* parent)
    : SectionCard(QStringLiteral("Preview"), nullptr, parent) {
    QVBoxLayout* column = contentLayout();
    if (!editedImagePath) {
        column->addWidget(new EmptyStateView(
            QStringLiteral("Source missing"),
            QStringLiteral("The imported RAW or edited file path is no longer available in the library."),
            Icon::warning));
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    edited_ = new CreativeInterpretationImageCard(QStringLiteral("Edited"), *editedImagePath,
                                                  sizeText(result.editedImageWidth, result.editedImageHeight),
                                                  previewHeight, std::nullopt, {});
    interpreted_ = new CreativeInterpretationImageCard(
        QStringLiteral("Interpreted"), result.interpretedPreviewPath,
        sizeText(result.interpretedCropPixelWidth, result.interpretedCropPixelHeight), previewHeight, result.id,
        interpretationRoot);
    row->addWidget(edited_, 1, Qt::AlignTop);
    row->addWidget(interpreted_, 1, Qt::AlignTop);
    column->addLayout(row);
}

void CreativeInterpretationComparisonCard::setPreviewHeight(double height) {
    if (edited_) {
        edited_->setPreviewHeight(height);
        interpreted_->setPreviewHeight(height);
    }
}

} // namespace tavrin

#include "moc_CreativeInterpretationComparisonCard.cpp"
