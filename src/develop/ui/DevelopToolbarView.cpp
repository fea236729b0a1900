#include "develop/ui/DevelopToolbarView.h"

#include "develop/DevelopStore.h"
#include "viewer/ZoomToolbarView.h"
#include "widgets/SharedColors.h"

#include <QGraphicsOpacityEffect>
#include "widgets/WrappingLabel.h"

#include <QHBoxLayout>

namespace tavrin {

DevelopToolbarView::DevelopToolbarView(DevelopStore& store, QWidget* parent)
    : QWidget(parent), store_(store), zoom_(new ZoomToolbarView(controlHeight)),
      dimming_(new QGraphicsOpacityEffect(this)), saveFailure_(new WrappingLabel) {
    // The shared control draws no disabled look of its own; while it is disabled it is dimmed.
    dimming_->setOpacity(0.4);
    zoom_->setGraphicsEffect(dimming_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    // The zoom control keeps its size beside a long failure text.
    zoom_->setMinimumWidth(zoom_->sizeHint().width());
    row->addWidget(zoom_, 0, Qt::AlignTop);
    row->addSpacing(16);
    saveFailure_->setObjectName(QStringLiteral("developSaveFailure"));
    saveFailure_->setTextFormat(Qt::PlainText);
    saveFailure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SharedColors::setForeground(saveFailure_, SharedColors::red());
    // The rest of the row: a long reason (a path, then the system's words) wraps rather than
    // being cut off at the canvas's edge.
    row->addWidget(saveFailure_, 1);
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
