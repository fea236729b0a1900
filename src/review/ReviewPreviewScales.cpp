/*
 * Pure functions that turn a zoom ratio, file sizes and the container size into draw scales.
 * ReviewPreviewLayout::compute combines them with the held images to choose what is drawn, its
 * size, its scales, the display mode and the status text. It is stateless: callers rebuild a
 * layout whenever an input changes.
 */
#include "review/ReviewPreviewScales.h"

#include <algorithm>

namespace tavrin {

namespace {

std::optional<QSizeF> sizeOf(const std::optional<DecodedImage>& image) {
    if (!image) {
        return std::nullopt;
    }
    // The size comes from the decoded pixel dimensions, not from the cache file's header.
    return QSizeF(static_cast<double>(image->pixelWidth), static_cast<double>(image->pixelHeight));
}

} // namespace

double ReviewPreviewScales::fitScale(const std::optional<QSizeF>& size, const QSizeF& container) {
    if (!size) {
        return 1.0;
    }
    if (size->width() <= 0 || size->height() <= 0 || container.width() <= 0 || container.height() <= 0) {
        return 0.25;
    }
    // For example, 4000×3000 in 800×600 gives min(0.2, 0.2) = 0.2. 400×300 in the same container
    // gives 2, clamped to 1, so an image is never enlarged. 20000 wide in 800 gives 0.04, raised
    // to 0.1.
    return std::clamp(std::min(container.width() / size->width(), container.height() / size->height()), 0.1, 1.0);
}

double ReviewPreviewScales::fullDefinitionFitScale(const QSizeF& size, const std::optional<QSizeF>& previewFileSize,
                                                   const QSizeF& container) {
    if (!previewFileSize) {
        return 0.1;
    }
    const double previewFit = fitScale(previewFileSize, container);
    double scale = previewFit;
    if (size.width() > 0 && size.height() > 0) {
        // Example: a 2000×1500 preview in 800×600 fits at 0.4, 800 points wide. An 8000-wide
        // full-definition image gets 0.4 × 2000 / 8000 = 0.1, also 800 wide. A non-positive size
        // keeps the preview fit.
        scale = previewFit * previewFileSize->width() / size.width();
    }
    return std::clamp(scale, 0.1, 1.0);
}

QSizeF ReviewPreviewScales::scaleReferenceSize(const Inputs& inputs) {
    if (inputs.displayedImageSize) {
        return *inputs.displayedImageSize;
    }
    if (inputs.previewFileSize) {
        return *inputs.previewFileSize;
    }
    // With (1, 1), fullDefinitionFitScale gives previewFit × previewWidth, which is mostly clamped
    // to 1.
    return QSizeF(1, 1);
}

double ReviewPreviewScales::displayScale(double ratio, const Inputs& inputs) {
    if (!inputs.hasFullDefinitionImage) {
        return fitScale(inputs.previewFileSize, inputs.containerSize);
    }
    const double base = fullDefinitionFitScale(scaleReferenceSize(inputs), inputs.previewFileSize, inputs.containerSize);
    // Linear between base and 1: with base 0.1 and ratio 0.5 the result is 0.1 + 0.5 × 0.9 = 0.55.
    // A ratio outside 0…1 is clamped first.
    return base + std::clamp(ratio, 0.0, 1.0) * (1.0 - base);
}

double ReviewPreviewScales::minimumZoomScale(const Inputs& inputs) {
    if (inputs.hasFullDefinitionImage) {
        return fullDefinitionFitScale(scaleReferenceSize(inputs), inputs.previewFileSize, inputs.containerSize);
    }
    if (!inputs.previewFileSize) {
        return 0.1;
    }
    // The preview's own size makes the width ratio 1, so this equals fitScale of the preview file.
    return fullDefinitionFitScale(*inputs.previewFileSize, inputs.previewFileSize, inputs.containerSize);
}

double ReviewPreviewScales::ratioForGestureScale(double scale, double minimumZoomScale) {
    // The negated test also catches NaN. It avoids dividing by zero when the minimum is 1 or more.
    if (!(minimumZoomScale < 1.0)) {
        return 0.0;
    }
    const double bounded = std::clamp(scale, minimumZoomScale, 1.0);
    // Example: minimum 0.2 and pinch scale 0.6 give (0.6 − 0.2) / 0.8 = 0.5.
    return std::clamp((bounded - minimumZoomScale) / (1.0 - minimumZoomScale), 0.0, 1.0);
}

std::optional<double> ReviewPreviewScales::wheelZoomRatio(double currentRatio, double delta) {
    if (delta == 0) {
        return std::nullopt;
    }
    const double step = delta > 0 ? wheelZoomStep : -wheelZoomStep;
    // One step up from 0.98 gives 1.01, which is clamped to 1.
    return std::clamp(currentRatio + step, 0.0, 1.0);
}

ChannelPreviewState ReviewPreviewScales::channelStateForRatio(double ratio) {
    // Any positive ratio selects the full-definition channel, including 0.03 after a single wheel
    // step.
    return std::clamp(ratio, 0.0, 1.0) > 0 ? ChannelPreviewState::fullDefinition : ChannelPreviewState::preview;
}

ReviewPreviewLayout ReviewPreviewLayout::compute(const Inputs& inputs) {
    ReviewPreviewLayout layout;
    const bool fullDefinitionChannel = inputs.channelState == ChannelPreviewState::fullDefinition;
    if (fullDefinitionChannel) {
        layout.displayedImage = inputs.fullDefinitionImage ? inputs.fullDefinitionImage : inputs.previewImage;
    } else {
        layout.displayedImage = inputs.previewImage ? inputs.previewImage : inputs.fullDefinitionImage;
    }
    // Without an image, the size falls back to the file of the channel being shown.
    layout.displayedImageSize = layout.displayedImage ? sizeOf(layout.displayedImage)
                                                      : (fullDefinitionChannel ? inputs.fullDefinitionFileSize
                                                                               : inputs.previewFileSize);

    // The fields are positional and follow the order of ReviewPreviewScales::Inputs.
    const ReviewPreviewScales::Inputs scaleInputs{inputs.previewFileSize, layout.displayedImageSize,
                                                  inputs.fullDefinitionImage.has_value(), inputs.containerSize};
    layout.displayScale = ReviewPreviewScales::displayScale(inputs.zoomRatio, scaleInputs);
    layout.minimumZoomScale = ReviewPreviewScales::minimumZoomScale(scaleInputs);
    layout.maximumZoomScale = 1.0;

    // The display follows the images held, not the channel state: a full-definition image gives
    // the zoom view even in the preview state.
    if (inputs.fullDefinitionImage) {
        layout.display = Display::zoomView;
    } else if (inputs.previewImage) {
        layout.display = Display::previewOnly;
    } else {
        layout.display = Display::status;
    }

    // A load error takes priority over the generating message.
    if (inputs.loadError) {
        layout.statusText = *inputs.loadError;
    } else if (inputs.isGeneratingFullDefinition) {
        layout.statusText = QStringLiteral("Generating Full Definition...");
    } else if (fullDefinitionChannel) {
        layout.statusText = QStringLiteral("FD image loading...");
    } else {
        layout.statusText = QStringLiteral("Loading Preview...");
    }
    return layout;
}

} // namespace tavrin
