#include "review/ReviewView.h"

#include "library/AIAnalysisStore.h"
#include "library/AssetsStore.h"
#include "library/ReviewPreviewStore.h"
#include "review/GridModeView.h"
#include "review/ReviewToolbarView.h"

#include <QFrame>
#include <QVBoxLayout>

namespace tavrin {

ReviewView::ReviewView(AssetsStore* assetsStore, AIAnalysisStore* aiAnalysisStore,
                       ReviewPreviewStore* reviewPreviewStore, ReviewStateAccess* reviewState,
                       PreviewImageSource& source, PreviewFactory previewFactory, QWidget* parent,
                       const SchedulerFactory& schedulers)
    : QWidget(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      reviewPreviewStore_(reviewPreviewStore), reviewState_(reviewState), source_(source),
      previewFactory_(std::move(previewFactory)), schedulers_(schedulers), layout_(new QVBoxLayout(this)),
      toolbar_(new ReviewToolbarView(assetsStore, aiAnalysisStore, reviewPreviewStore, reviewState, this, schedulers)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(toolbar_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 26);"));
    layout_->addWidget(divider);
    if (reviewState_) {
        connect(reviewState_, &ReviewStateAccess::reviewModeChanged, this, &ReviewView::showContent);
    }
    showContent();
}

ReviewView::~ReviewView() = default;

GridModeView* ReviewView::grid() const { return contentIsGrid_ ? static_cast<GridModeView*>(content_) : nullptr; }

void ReviewView::setGridContextMenuActions(AssetContextMenuActions actions) {
    gridContextMenuActions_ = std::move(actions);
    if (GridModeView* shown = grid()) {
        shown->setContextMenuActions(gridContextMenuActions_);
    }
}

void ReviewView::showContent() {
    const bool grid = !reviewState_ || reviewState_->reviewMode() == ReviewMode::grid;
    if (content_ && grid == contentIsGrid_) {
        return;
    }
    // The two contents never exist together: the old one goes with all its state.
    delete content_;
    content_ = nullptr;
    contentIsGrid_ = grid;
    if (grid) {
        auto* gridView = new GridModeView(assetsStore_, aiAnalysisStore_, reviewPreviewStore_, reviewState_, source_,
                                          this, schedulers_);
        gridView->setContextMenuActions(gridContextMenuActions_);
        content_ = gridView;
    } else if (previewFactory_) {
        content_ = previewFactory_(this);
    }
    if (!content_) {
        content_ = new QWidget(this);
    }
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout_->addWidget(content_, 1);
    if (isVisible()) {
        content_->show();
    }
}

} // namespace tavrin

#include "moc_ReviewView.cpp"
