#pragma once

#include "core/SingleShotScheduler.h"

#include <QWidget>

class QVBoxLayout;

namespace tavrin {

class AIAnalysisStore;
class AssetsStore;
class GridModeView;
class PreviewImageSource;
class PreviewModeView;
class ReviewActions;
class ReviewPreviewStore;
class ReviewStore;
class ReviewToolbarView;

// The main content of Review: the toolbar, a divider, and under it the grid or the single-image
// preview, chosen by the review sub-mode. A change of sub-mode removes one content with all its
// state and builds the other anew, so the grid scrolls to the selection each time it comes back;
// the toolbar stays.
class ReviewView : public QWidget {
    Q_OBJECT
public:
    // The stores are the composition root's and outlive the view; `source` too.
    ReviewView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore, ReviewPreviewStore& reviewPreviewStore,
               ReviewStore& reviewStore, ReviewActions& reviewActions, PreviewImageSource& source,
               QWidget* parent = nullptr, const SchedulerFactory& schedulers = {});
    ~ReviewView() override;

    ReviewToolbarView* toolbar() const { return toolbar_; }
    // The content under the divider: the grid or the preview, whichever the sub-mode shows.
    QWidget* content() const { return content_; }
    GridModeView* grid() const;
    PreviewModeView* preview() const;

private:
    void showContent();

    AssetsStore& assetsStore_;
    AIAnalysisStore& aiAnalysisStore_;
    ReviewPreviewStore& reviewPreviewStore_;
    ReviewStore& reviewStore_;
    ReviewActions& reviewActions_;
    PreviewImageSource& source_;
    SchedulerFactory schedulers_;
    QVBoxLayout* layout_;
    ReviewToolbarView* toolbar_;
    QWidget* content_ = nullptr;
    bool contentIsGrid_ = false;
};

} // namespace tavrin
