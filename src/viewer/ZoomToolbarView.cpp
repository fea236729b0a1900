#include "viewer/ZoomToolbarView.h"

#include "viewer/ZoomToolbarButton.h"
#include "widgets/TavrinSlider.h"

#include <QHBoxLayout>

namespace tavrin {

ZoomToolbarView::ZoomToolbarView(int controlHeight, QWidget* parent)
    : QWidget(parent),
      oneToOne_(new ZoomToolbarButton(QStringLiteral("1:1"), std::nullopt, QStringLiteral("1:1"), this)),
      fit_(new ZoomToolbarButton(QString(), Icon::zoomToFit,
                                 QStringLiteral("Fit Size"), this)),
      slider_(new TavrinSlider(0, 1, 0.01, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(oneToOne_, 0, Qt::AlignVCenter);
    row->addWidget(fit_, 0, Qt::AlignVCenter);
    slider_->setFixedSize(sliderWidth, controlHeight);
    row->addWidget(slider_, 0, Qt::AlignVCenter);

    connect(oneToOne_, &QAbstractButton::clicked, this, [this] { emit zoomValueChanged(1.0); });
    connect(fit_, &QAbstractButton::clicked, this, [this] { emit zoomValueChanged(0.0); });
    connect(slider_, &TavrinSlider::valueEdited, this, [this](double value) { emit zoomValueChanged(value); });
    setZoomValue(0);
}

void ZoomToolbarView::setZoomValue(double value) {
    value_ = value;
    oneToOne_->setSelected(highlightsOneToOne(value));
    fit_->setSelected(highlightsFit(value));
    slider_->setValue(value);
}

} // namespace tavrin

#include "moc_ZoomToolbarView.cpp"
