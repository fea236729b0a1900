/*
 * Wraps a ReviewPreviewViewContent in a vertical layout, building it once from the stores, the
 * image source, the asset and the schedulers. Each later asset is forwarded to that same content
 * widget, which therefore keeps its state.
 */
#include "review/ReviewPreviewView.h"

#include "review/ReviewPreviewViewContent.h"

#include <QVBoxLayout>

namespace tavrin {

ReviewPreviewView::ReviewPreviewView(AssetsStore& assetsStore, AIAnalysisStore& aiAnalysisStore,
                                     ReviewPreviewStore& reviewPreviewStore, ReviewStore& reviewStore,
                                     ReviewActions& reviewActions, PreviewImageSource& source,
                                     const LibraryAsset& asset, const SchedulerFactory& schedulers, QWidget* parent)
    : QWidget(parent), content_(new ReviewPreviewViewContent(assetsStore, aiAnalysisStore, reviewPreviewStore, reviewStore,
                                                             reviewActions, source, asset, schedulers, this)) {
    auto* layout = new QVBoxLayout(this);
    // Zero margins and spacing let the content fill the wrapper edge to edge.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content_);
}

void ReviewPreviewView::setAsset(const LibraryAsset& asset) {
    content_->setAsset(asset);
}

} // namespace tavrin

#include "moc_ReviewPreviewView.cpp"
