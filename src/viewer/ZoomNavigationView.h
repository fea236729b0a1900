#pragma once

#include "catalog/LibraryAsset.h"
#include "viewer/CachedImageLoader.h"
#include "viewer/RadarMapImage.h"

#include <QUuid>
#include <QWidget>
#include <optional>

class QLabel;

namespace tavrin {

// The "Zoom Map" card: the asset's thumbnail with the viewport of the zoomed image over it
// (RadarMapImage, 192 points high), whose drag reports new viewports to the owner. The Review
// inspector and the Develop sidebar show it, each with its own store behind the callback.
class ZoomNavigationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int mapHeight = 192;
    static constexpr int padding = 14;
    static constexpr int spacing = 10;
    static constexpr double cornerRadius = 16;

    explicit ZoomNavigationView(PreviewImageSource& source, QWidget* parent = nullptr);

    // The owner's inputs. The thumbnail loads again (memory first) when the asset or the refresh
    // token changes; a completion for an asset or token no longer shown is dropped.
    void setContent(const QUuid& refreshToken, const LibraryAsset& asset,
                    const std::optional<FullDefinitionViewport>& viewport, bool showsViewport);
    // Called with each dragged rectangle, normalised to the image.
    void setOnViewportDrag(RadarMapImage::ViewportDrag onViewportDrag);

    RadarMapImage* map() const { return map_; }
    QLabel* titleLabel() const { return title_; }
    const std::optional<DecodedImage>& thumbnailImage() const { return map_->thumbnail(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void thumbnailArrived(const QUuid& assetID);

    CachedImageLoader thumbnails_;
    QLabel* title_;
    RadarMapImage* map_;
    std::optional<LibraryAsset> asset_;
    // What the thumbnail load is keyed by: asset identifier, "-", refresh token.
    QString loadKey_;
};

} // namespace tavrin
