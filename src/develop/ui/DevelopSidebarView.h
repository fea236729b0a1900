#pragma once

#include "catalog/LibraryAsset.h"
#include "develop/ui/AIProfilesMenu.h"

#include <QList>
#include <QRectF>
#include <QWidget>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tavrin {

class AIProfileChip;
class AssetsStore;
class DevelopPreviewStore;
class DevelopStore;
class EmptyStateView;
class LearnStore;
class PreviewImageSource;
class ReviewStore;
class SectionCard;
class WrappingTagCloud;
class ZoomNavigationView;

// The side pane of Develop mode: for the selected asset the zoom map, whose viewport drags move
// the canvas's zoomed region, and the "AI Profiles" card with one chip per style profile (a press
// applies it to the current photo only); without one, the empty state. The asset is the review
// store's selected asset of the visible window; the profiles are the Learn store's.
class DevelopSidebarView final : public QWidget {
    Q_OBJECT
public:
    // The stores are the composition root's and outlive the pane; `images` (the zoom map's
    // thumbnails) too.
    DevelopSidebarView(DevelopStore& developStore, DevelopPreviewStore& developPreviewStore, ReviewStore& reviewStore,
                       AssetsStore& assetsStore, LearnStore& learnStore, PreviewImageSource& images,
                       QWidget* parent = nullptr);

    // A drag on the zoom map: the rectangle (normalised to the image) becomes the asset's develop
    // viewport, which the canvas then scrolls to.
    void updateZoomViewport(const QRectF& normalizedRect);

    bool isShowingEmptyState() const;
    const std::optional<LibraryAsset>& shownAsset() const { return asset_; }
    ZoomNavigationView& zoomMap() { return *zoomMap_; }
    SectionCard& profilesCard() { return *profilesCard_; }
    QLabel& noProfilesLabel() { return *noProfiles_; }
    WrappingTagCloud& profileCloud() { return *cloud_; }
    QList<AIProfileChip*> chips() const;

private:
    // The review selection or the visible assets changed.
    void selectionDidChange();
    // The profiles or their trained results changed.
    void profilesDidChange();
    void refreshZoomMap();
    void refreshChipStates();
    void applyProfile(const LearnProfile& profile);

    DevelopStore& store_;
    DevelopPreviewStore& developPreviewStore_;
    ReviewStore& reviewStore_;
    AssetsStore& assetsStore_;
    LearnStore& learnStore_;
    QStackedWidget* pages_;
    EmptyStateView* empty_;
    QWidget* assetPage_;
    ZoomNavigationView* zoomMap_;
    SectionCard* profilesCard_;
    QLabel* noProfiles_;
    WrappingTagCloud* cloud_;
    std::optional<LibraryAsset> asset_;
};

} // namespace tavrin
