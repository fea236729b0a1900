/*
 * Builds the size control as a secondary-coloured title beside a fixed-size slider, both
 * vertically centred. Only the slider's valueEdited signal is forwarded as thumbnailSizeChanged,
 * so values pushed in through setThumbnailSize are not forwarded.
 */
#include "review/ThumbnailSizeToolbarView.h"

#include "widgets/SharedColors.h"
#include "widgets/TavrinSlider.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tavrin {

ThumbnailSizeToolbarView::ThumbnailSizeToolbarView(double thumbnailSize, QWidget* parent)
    : QWidget(parent), title_(new QLabel(QStringLiteral("Thumbnail size"), this)),
      slider_(new TavrinSlider(minimumSize, maximumSize, sizeStep, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    title_->setFont(textFont(TextStyle::callout, QFont::DemiBold));
    SharedColors::setForeground(title_, SharedColors::secondaryText());
    row->addWidget(title_, 0, Qt::AlignVCenter);
    slider_->setFixedSize(sliderWidth, sliderHeight);
    row->addWidget(slider_, 0, Qt::AlignVCenter);
    // Set before the connection below, so the starting size is never reported back to the owner.
    slider_->setValue(thumbnailSize);
    connect(slider_, &TavrinSlider::valueEdited, this, &ThumbnailSizeToolbarView::thumbnailSizeChanged);
}

void ThumbnailSizeToolbarView::setThumbnailSize(double size) { slider_->setValue(size); }

} // namespace tavrin

#include "moc_ThumbnailSizeToolbarView.cpp"
