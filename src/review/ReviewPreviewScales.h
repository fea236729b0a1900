#pragma once

#include "catalog/LibraryAsset.h"
#include "import/PreviewCacheService.h"

#include <QSizeF>
#include <QString>
#include <optional>

namespace tavrin {

// The zoom maths of the Review preview: how the shared zoom ratio (0 = the image fitted to the
// view, 1 = one image pixel per point) becomes the scale the image is drawn at, for the preview
// image and for the full-definition image that replaces it.
struct ReviewPreviewScales {
    static constexpr double wheelZoomStep = 0.03;

    // The scale that fits a pixel size into a container: 1.0 without a size; 0.25 when a side of
    // the size or of the container is not positive; else min(cw / w, ch / h) clamped to 0.1…1.
    static double fitScale(const std::optional<QSizeF>& size, const QSizeF& container);

    // The scale at which an image of `size` is as wide on screen as the fitted preview, clamped to
    // 0.1…1; 0.1 without a preview size.
    static double fullDefinitionFitScale(const QSizeF& size, const std::optional<QSizeF>& previewFileSize,
                                         const QSizeF& container);

    // What the zoom maths know of one layout.
    struct Inputs {
        std::optional<QSizeF> previewFileSize;    // pixel size of the preview cache file
        std::optional<QSizeF> displayedImageSize; // pixel size of the image on screen (or its file)
        bool hasFullDefinitionImage = false;
        QSizeF containerSize;
    };

    // The displayed size, else the preview file's size, else (1, 1).
    static QSizeF scaleReferenceSize(const Inputs& inputs);
    // The scale the image is drawn at for a ratio: the preview fit until the full-definition image
    // is loaded; then from the full-definition base scale (ratio 0) to 1 (ratio 1).
    static double displayScale(double ratio, const Inputs& inputs);
    // The lower bound of a pinch; equal to the display scale at ratio 0 once the full-definition
    // image is loaded.
    static double minimumZoomScale(const Inputs& inputs);
    // The ratio a pinch's scale stands for: 0 at or below the minimum, 1 at or above 1.
    static double ratioForGestureScale(double scale, double minimumZoomScale);
    // The ratio after one Alt+wheel step: ±0.03 by the delta's sign, clamped to 0…1; none for a
    // delta of 0.
    static std::optional<double> wheelZoomRatio(double currentRatio, double delta);
    // `preview` at ratio 0 (or below), `fullDefinition` above it.
    static ChannelPreviewState channelStateForRatio(double ratio);
};

// What the preview area shows for one layout: nothing yet (a status column), the fitted preview,
// or the zoom view over the full-definition image.
struct ReviewPreviewLayout {
    enum class Display { status, previewOnly, zoomView };

    struct Inputs {
        double zoomRatio = 0;
        ChannelPreviewState channelState = ChannelPreviewState::preview;
        std::optional<DecodedImage> previewImage;
        std::optional<DecodedImage> fullDefinitionImage;
        std::optional<QSizeF> previewFileSize;
        std::optional<QSizeF> fullDefinitionFileSize;
        QSizeF containerSize;
        std::optional<QString> loadError;
        bool isGeneratingFullDefinition = false;
    };

    Display display = Display::status;
    // The image drawn: in the full-definition state the full-definition image, else the preview,
    // each falling back to the other.
    std::optional<DecodedImage> displayedImage;
    // Its pixel size; without an image, the size of the channel's cache file.
    std::optional<QSizeF> displayedImageSize;
    double displayScale = 1;
    double minimumZoomScale = 0.1;
    double maximumZoomScale = 1;
    // Shown only in the status display.
    QString statusText;

    static ReviewPreviewLayout compute(const Inputs& inputs);
};

} // namespace tavrin
