#include "develop/ui/DevelopToolbarView.h"

#include "develop/DevelopStore.h"
#include "viewer/ZoomToolbarView.h"
#include "widgets/SharedColors.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>

namespace tavrin {

DevelopToolbarView::DevelopToolbarView(DevelopStore& store, QWidget* parent)
    : QWidget(parent), store_(store), zoom_(new ZoomToolbarView(controlHeight)),
      dimming_(new QGraphicsOpacityEffect(this)), saveFailure_(new QLabel) {
    // The shared control draws no disabled look of its own; while it is disabled it is dimmed.
    dimming_->setOpacity(0.4);
    zoom_->setGraphicsEffect(dimming_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->addWidget(zoom_);
    row->addStretch(1);
    saveFailure_->setObjectName(QStringLiteral("developSaveFailure"));
    saveFailure_->setTextFormat(Qt::PlainText);
    SharedColors::setForeground(saveFailure_, SharedColors::red());
    row->addWidget(saveFailure_);
    connect(zoom_, &ZoomToolbarView::zoomValueChanged, this, [this](double ratio) { store_.setDevelopZoomRatio(ratio); });
    connect(&store_, &DevelopStore::developZoomRatioChanged, this, &DevelopToolbarView::refresh);
    connect(&store_, &DevelopStore::isEditingDevelopCropChanged, this, &DevelopToolbarView::refresh);
    connect(&store_, &DevelopStore::developSaveFailureMessageChanged, this, &DevelopToolbarView::refresh);
    refresh();
}

void DevelopToolbarView::refresh() {
    zoom_->setZoomValue(store_.developZoomRatio());
    // Crop editing keeps the image at fit; the control keeps its value meanwhile.
    zoom_->setEnabled(!store_.isEditingDevelopCrop());
    dimming_->setEnabled(!zoom_->isEnabled());
    saveFailure_->setText(store_.developSaveFailureMessage());
    saveFailure_->setVisible(!store_.developSaveFailureMessage().isEmpty());
}

} // namespace tavrin

#include "moc_DevelopToolbarView.cpp"
