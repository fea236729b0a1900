/*
 * Builds the geometry card: a header with an angle reset, an angle row with rotate buttons and the
 * current angle, and a line with the crop and aspect-lock buttons. Button clicks go straight to
 * store calls; refresh reads the angle, crop mode, lock state and loading flag back from the store
 * and runs on four store signals. The selected asset id and the current crop ratio are pushed in
 * from outside and are what the crop and lock buttons hand to the store. A press on the angle row
 * selects the angle field.
 */
#include "develop/ui/DevelopGeometrySectionView.h"

#include "develop/DevelopStore.h"
#include "develop/ui/DevelopAdjustmentRowView.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace tavrin {

namespace {
// Bordered buttons are not auto-raised so their frame shows; no button takes keyboard focus.
QToolButton* smallButton(Icon symbol, const QString& help, int frame, int iconSize, bool bordered) {
    auto* button = new QToolButton;
    Icons::applyTo(button, symbol, help);
    button->setToolTip(help);
    button->setAutoRaise(!bordered);
    button->setFixedSize(frame, frame);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

DevelopGeometrySectionView::DevelopGeometrySectionView(DevelopStore& store, QWidget* parent)
    : DevelopCardFrame(parent), store_(store), angleRow_(new QWidget),
      resetAngle_(smallButton(Icon::revert, QStringLiteral("Reset angle"), 14, 8, false)),
      rotateLeft_(smallButton(Icon::minus, QStringLiteral("Rotate left"), 16, 9, true)),
      rotateRight_(smallButton(Icon::plus, QStringLiteral("Rotate right"), 16, 9, true)),
      angle_(new QLabel), crop_(new QToolButton), lock_(new QToolButton) {
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Geometry"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = textFont(TextStyle::caption, QFont::DemiBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    title->setFont(titleFont);
    SharedColors::setForeground(title, SharedColors::secondaryText());
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(resetAngle_);
    stack()->addLayout(header);

    auto* angleLine = new QHBoxLayout(angleRow_);
    angleLine->setContentsMargins(0, 0, 0, 0);
    angleLine->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Angle"));
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    angle_->setTextFormat(Qt::PlainText);
    angle_->setFont(textFont(TextStyle::caption2));
    SharedColors::setForeground(angle_, SharedColors::secondaryText());
    angleLine->addWidget(rotateLeft_);
    angleLine->addWidget(label);
    angleLine->addSpacing(8);
    angleLine->addStretch(1);
    angleLine->addWidget(angle_);
    angleLine->addWidget(rotateRight_);
    // The card watches the angle row's events, so a press that reaches the row selects the angle
    // field.
    angleRow_->installEventFilter(this);
    stack()->addWidget(angleRow_);

    auto* cropLine = new QHBoxLayout;
    cropLine->setSpacing(8);
    Icons::applyTo(crop_, Icon::crop, QStringLiteral("Crop"));
    // The prominent button of the card: filled with the accent colour.
    QPalette prominent = crop_->palette();
    prominent.setColor(QPalette::Button, SharedColors::accent());
    prominent.setColor(QPalette::ButtonText, Qt::white);
    crop_->setPalette(prominent);
    crop_->setFocusPolicy(Qt::NoFocus);
    // The lock button gets its icon and tooltip from refresh, which follows the lock state.
    lock_->setFocusPolicy(Qt::NoFocus);
    cropLine->addWidget(crop_);
    cropLine->addWidget(lock_);
    cropLine->addStretch(1);
    stack()->addLayout(cropLine);

    connect(resetAngle_, &QToolButton::clicked, this,
            [this] { store_.resetAdjustmentValue(DevelopAdjustmentField::angleDegrees, 0); });
    connect(rotateLeft_, &QToolButton::clicked, this, [this] { store_.stepAngle(AdjustmentDirection::decrement); });
    connect(rotateRight_, &QToolButton::clicked, this, [this] { store_.stepAngle(AdjustmentDirection::increment); });
    connect(crop_, &QToolButton::clicked, this, [this] {
        // The crop button has two roles: it commits an edit in progress, otherwise it starts one
        // for the selected asset at the current ratio.
        if (store_.isEditingDevelopCrop()) {
            store_.commitCropEditing();
        } else {
            store_.beginCropEditing(selectedAssetID_, currentCropAspectRatio_);
        }
    });
    // The toggle is given the crop's current pixel ratio along with the request.
    connect(lock_, &QToolButton::clicked, this, [this] { store_.toggleCropAspectRatioLock(currentCropAspectRatio_); });
    // These signals cover everything refresh reads from the store: the angle through the
    // adjustments, crop mode, lock state and loading.
    for (auto signal : {&DevelopStore::developAdjustmentsChanged, &DevelopStore::isEditingDevelopCropChanged,
                        &DevelopStore::isDevelopCropAspectRatioLockedChanged,
                        &DevelopStore::isLoadingDevelopAdjustmentsChanged}) {
        connect(&store_, signal, this, &DevelopGeometrySectionView::refresh);
    }
    // Run once so the card is in the right state before any signal arrives.
    refresh();
}

void DevelopGeometrySectionView::setSelectedAssetID(const std::optional<QUuid>& assetID) {
    selectedAssetID_ = assetID;
    // The crop button's enabled state depends on the id, so the card refreshes at once.
    refresh();
}

QString DevelopGeometrySectionView::angleText() const { return angle_->text(); }

void DevelopGeometrySectionView::refresh() {
    // The angle is formatted by the same valueText the slider rows use for their fields.
    angle_->setText(DevelopAdjustmentRowView::valueText(DevelopAdjustmentField::angleDegrees,
                                                        store_.developAdjustments().angleDegrees));
    // Crop is offered only with a selected asset and while adjustments are not loading.
    crop_->setEnabled(selectedAssetID_.has_value() && !store_.isLoadingDevelopAdjustments());
    crop_->setToolTip(store_.isEditingDevelopCrop() ? QStringLiteral("Apply the crop frame and exit crop mode")
                                                    : QStringLiteral("Edit the crop frame"));
    const bool locked = store_.isDevelopCropAspectRatioLocked();
    // The icon shows the current lock state, while the tooltip names the action a click takes.
    Icons::applyTo(lock_, locked ? Icon::lockClosed : Icon::lockOpen,
                   locked ? QStringLiteral("Unlock") : QStringLiteral("Lock"));
    lock_->setToolTip(locked ? QStringLiteral("Unlock aspect ratio") : QStringLiteral("Lock aspect ratio"));
}

bool DevelopGeometrySectionView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == angleRow_ && event->type() == QEvent::MouseButtonPress) {
        // The press is only observed: the event is still handed to the base filter rather than
        // consumed here.
        store_.setSelectedDevelopAdjustmentField(DevelopAdjustmentField::angleDegrees);
    }
    return DevelopCardFrame::eventFilter(watched, event);
}

} // namespace tavrin

#include "moc_DevelopGeometrySectionView.cpp"
