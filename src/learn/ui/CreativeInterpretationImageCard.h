#pragma once

#include "widgets/Card.h"

#include <QUuid>
#include <optional>

namespace tavrin {

class CreativeInterpretationPreviewImage;

// One image of the comparison: its title, its pixel size and the image itself at a fixed height.
class CreativeInterpretationImageCard : public Card {
    Q_OBJECT
public:
    CreativeInterpretationImageCard(const QString& title, const QString& path, const QString& sizeLabel,
                                    double previewHeight, const std::optional<QUuid>& reloadToken,
                                    const QString& allowedRoot, QWidget* parent = nullptr);

    CreativeInterpretationPreviewImage* preview() const { return preview_; }
    void setPreviewHeight(double height);

private:
    CreativeInterpretationPreviewImage* preview_;
};

} // namespace tavrin
