/*
 * Wraps a `HistogramGraph` in a "Histogram" section card and keeps it in sync with the develop
 * store. The store's histogram and its rendering flag are forwarded to the graph.
 */
#include "develop/ui/HistogramView.h"

#include "develop/DevelopStore.h"
#include "develop/ui/HistogramGraph.h"

namespace tavrin {

HistogramView::HistogramView(DevelopStore& store, QWidget* parent)
    : SectionCard(QStringLiteral("Histogram"), nullptr, parent), store_(store), graph_(new HistogramGraph) {
    setContent(graph_);
    // The current store state is copied in first, so the graph is correct before the first change
    // signal.
    graph_->setHistogram(store_.developHistogram());
    graph_->setLoading(store_.isRenderingDevelopHistogram());
    connect(&store_, &DevelopStore::developHistogramChanged, this,
            [this] { graph_->setHistogram(store_.developHistogram()); });
    connect(&store_, &DevelopStore::isRenderingDevelopHistogramChanged, this,
            [this] { graph_->setLoading(store_.isRenderingDevelopHistogram()); });
}

} // namespace tavrin

#include "moc_HistogramView.cpp"
