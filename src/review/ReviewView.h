#pragma once

#include "review/AssetContextMenuView.h"
#include "review/PreviewImageSource.h"
#include "review/ReviewStateAccess.h"
#include "review/SingleShotScheduler.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;
class GridModeView;
class ReviewPreviewStore;
class ReviewToolbarView;

// The main content of Review: the toolbar, a divider, and under it the grid or the single-image
// preview, chosen by the review sub-mode. A change of sub-mode removes one content with all its
// state and builds the other anew, so the grid scrolls to the selection each time it comes back;
// the toolbar stays.
//
// The preview is built by the owner's factory (it needs stores this view only hands on); without
// one the area stays empty in preview mode.
class ReviewView : public QWidget {
    Q_OBJECT
public:
    using PreviewFactory = std::function<QWidget*(QWidget* parent)>;

    ReviewView(AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore, ReviewPreviewStore* reviewPreviewStore,
               ReviewStateAccess* reviewState, PreviewImageSource& source, PreviewFactory previewFactory = {},
               QWidget* parent = nullptr, const SchedulerFactory& schedulers = {});
    ~ReviewView() override;

    ReviewToolbarView* toolbar() const { return toolbar_; }
    // The content under the divider; the grid while the sub-mode is grid, else none.
    QWidget* content() const { return content_; }
    GridModeView* grid() const;
    // The actions of the grid's card menus, kept for every grid built from now on.
    void setGridContextMenuActions(AssetContextMenuActions actions);

private:
    void showContent();

    QPointer<AssetsStore> assetsStore_;
    QPointer<AIAnalysisStore> aiAnalysisStore_;
    QPointer<ReviewPreviewStore> reviewPreviewStore_;
    QPointer<ReviewStateAccess> reviewState_;
    PreviewImageSource& source_;
    PreviewFactory previewFactory_;
    SchedulerFactory schedulers_;
    QVBoxLayout* layout_;
    ReviewToolbarView* toolbar_;
    QWidget* content_ = nullptr;
    bool contentIsGrid_ = false;
    AssetContextMenuActions gridContextMenuActions_;
};

} // namespace tavrin
