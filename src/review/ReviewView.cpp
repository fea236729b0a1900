/*
 * Hosts the Review screen's column: a toolbar that lasts as long as the view, a one-pixel divider,
 * and below them one content widget that follows the review store's mode. The constructor builds
 * the fixed part and then calls showContent once. After that, every reviewModeChanged signal calls
 * showContent again, and it replaces the content only when the mode really flips between grid and
 * preview. grid() and preview() both read content_ through the contentIsGrid_ flag, so at most one
 * of them returns non-null.
 */
#include "review/ReviewView.h"

#include "library/ReviewStore.h"
#include "review/GridModeView.h"
#include "review/PreviewModeView.h"
#include "review/ReviewToolbarView.h"

#include <QFrame>
#include <QVBoxLayout>

namespace tavrin {

ReviewView::ReviewView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore,
                       ReviewPreviewStore& reviewPreviewStore, ReviewStore& reviewStore, ReviewActions& reviewActions,
                       PreviewImageSource& source, QWidget* parent, const SchedulerFactory& schedulers)
    : QWidget(parent), assetsStore_(assetsStore), aiAnalysisStore_(aiAnalysisStore),
      reviewPreviewStore_(reviewPreviewStore), reviewStore_(reviewStore), reviewActions_(reviewActions),
      source_(source), schedulers_(schedulers), layout_(new QVBoxLayout(this)),
      toolbar_(new ReviewToolbarView(assetsStore, aiAnalysisStore, reviewPreviewStore, reviewStore, reviewActions, this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(toolbar_);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 26);"));
    layout_->addWidget(divider);
    connect(&reviewStore_, &ReviewStore::reviewModeChanged, this, &ReviewView::showContent);
    // Called only after the divider is added, so the content lands last in the layout, under the
    // divider.
    showContent();
}

ReviewView::~ReviewView() = default;

GridModeView* ReviewView::grid() const { return contentIsGrid_ ? static_cast<GridModeView*>(content_) : nullptr; }

PreviewModeView* ReviewView::preview() const {
    // The null check matters: contentIsGrid_ starts false, so the flag alone would claim a preview
    // before any content exists.
    return content_ && !contentIsGrid_ ? static_cast<PreviewModeView*>(content_) : nullptr;
}

void ReviewView::showContent() {
    const bool grid = reviewStore_.reviewMode() == ReviewMode::grid;
    // The first call always builds, because content_ starts null. Later calls rebuild only on a
    // real change of mode, so a repeated signal keeps the current content and its state.
    if (content_ && grid == contentIsGrid_) {
        return;
    }
    // The two contents never exist together: the old one goes with all its state.
    delete content_;
    content_ = nullptr;
    contentIsGrid_ = grid;
    if (grid) {
        content_ = new GridModeView(assetsStore_, aiAnalysisStore_, reviewPreviewStore_, reviewStore_, reviewActions_,
                                    source_, this, schedulers_);
    } else {
        content_ = new PreviewModeView(assetsStore_, aiAnalysisStore_, reviewPreviewStore_, reviewStore_,
                                       reviewActions_, source_, schedulers_, this);
    }
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stretch 1 gives the content all the height the toolbar and the divider leave.
    layout_->addWidget(content_, 1);
    // A child added to a widget that is already on screen stays hidden until it is shown. While
    // the view itself is hidden, the content appears together with it later.
    if (isVisible()) {
        content_->show();
    }
}

} // namespace tavrin

#include "moc_ReviewView.cpp"
