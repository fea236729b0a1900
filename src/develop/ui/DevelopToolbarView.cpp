#include "develop/ui/DevelopToolbarView.h"

#include "develop/DevelopStore.h"
#include "review/ZoomToolbarView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>

namespace tavrin {

DevelopToolbarView::DevelopToolbarView(DevelopStore& store, QWidget* parent)
    : QWidget(parent), store_(store), zoom_(new ZoomToolbarView(controlHeight)),
      dimming_(new QGraphicsOpacityEffect(this)) {
    // The shared control draws no disabled look of its own; while it is disabled it is dimmed.
    dimming_->setOpacity(0.4);
    zoom_->setGraphicsEffect(dimming_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(zoom_);
    row->addStretch(1);
    connect(zoom_, &ZoomToolbarView::zoomValueChanged, this, [this](double ratio) { store_.setDevelopZoomRatio(ratio); });
    connect(&store_, &DevelopStore::developZoomRatioChanged, this, &DevelopToolbarView::refresh);
    connect(&store_, &DevelopStore::isEditingDevelopCropChanged, this, &DevelopToolbarView::refresh);
    refresh();
}

void DevelopToolbarView::refresh() {
    zoom_->setZoomValue(store_.developZoomRatio());
    // Crop editing keeps the image at fit; the control keeps its value meanwhile.
    zoom_->setEnabled(!store_.isEditingDevelopCrop());
    dimming_->setEnabled(!zoom_->isEnabled());
}

} // namespace tavrin

#include "moc_DevelopToolbarView.cpp"
