#pragma once

#include "widgets/SectionCard.h"

namespace tavrin {

class DevelopStore;
class HistogramGraph;

// The "Histogram" card of Develop mode: the graph of the store's histogram, busy while the
// canvas computes one.
class HistogramView final : public SectionCard {
    Q_OBJECT
public:
    explicit HistogramView(DevelopStore& store, QWidget* parent = nullptr);

    HistogramGraph& graph() { return *graph_; }

private:
    DevelopStore& store_;
    HistogramGraph* graph_;
};

} // namespace tavrin
