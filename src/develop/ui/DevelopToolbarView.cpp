#include "develop/ui/DevelopToolbarView.h"

#include "develop/DevelopStore.h"
#include "widgets/TavrinSlider.h"

#include <QHBoxLayout>

namespace tavrin {

DevelopToolbarView::DevelopToolbarView(DevelopStore& store, QWidget* parent)
    : QWidget(parent), store_(store), zoomControl_(makeZoomControl()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(zoomControl_);
    row->addStretch(1);
    connect(&store_, &DevelopStore::developZoomRatioChanged, this, &DevelopToolbarView::refresh);
    connect(&store_, &DevelopStore::isEditingDevelopCropChanged, this, &DevelopToolbarView::refresh);
    refresh();
}

QWidget* DevelopToolbarView::makeZoomControl() {
    slider_ = new TavrinSlider(0, 1, 0);
    slider_->setFixedSize(200, 28);
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setToolTip(QStringLiteral("Zoom"));
    connect(slider_, &TavrinSlider::valueEdited, this, [this](double ratio) { store_.setDevelopZoomRatio(ratio); });
    return slider_;
}

void DevelopToolbarView::refresh() {
    slider_->setValue(store_.developZoomRatio());
    zoomControl_->setEnabled(!store_.isEditingDevelopCrop());
}

} // namespace tavrin
