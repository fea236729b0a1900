#pragma once

#include "catalog/LibraryAsset.h"
#include "develop/ui/AIProfilesMenu.h"

#include <QList>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tavrin {

class AIProfileChip;
class DevelopPreviewStore;
class DevelopStore;
class EmptyStateView;
class PreviewImageSource;
class SectionCard;
class WrappingTagCloud;
class ZoomNavigationView;

// What the Develop sidebar needs from the rest of the application. The selection and the style
// profiles come in through closures; the composition root calls selectionDidChange and
// profilesDidChange when they change.
struct DevelopSidebarServices {
    DevelopStore* developStore = nullptr;
    DevelopPreviewStore* developPreviewStore = nullptr;
    // The zoom map's thumbnails.
    PreviewImageSource* images = nullptr;
    // The asset shown: the selected one among the visible assets.
    std::function<std::optional<LibraryAsset>()> selectedAsset;
    // The Learn store's profiles in order, each with its number of trained results.
    std::function<QList<AIProfileMenuEntry>()> profiles;
};

// The side pane of Develop mode: for the selected asset the zoom map, whose viewport drags move
// the canvas's zoomed region, and the "AI Profiles" card with one chip per style profile (a press
// applies it to the current photo only); without one, the empty state.
class DevelopSidebarView final : public QWidget {
    Q_OBJECT
public:
    explicit DevelopSidebarView(DevelopSidebarServices services, QWidget* parent = nullptr);

    // The review selection or the visible assets changed.
    void selectionDidChange();
    // The profiles or their trained results changed.
    void profilesDidChange();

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
    void refreshZoomMap();
    void refreshChipStates();
    void applyProfile(const LearnProfile& profile);

    DevelopSidebarServices services_;
    DevelopStore& store_;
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
