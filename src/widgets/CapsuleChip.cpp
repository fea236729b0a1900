/*
 * Builds the capsule-shaped chip: a label and a remove button side by side, with the capsule
 * itself painted in paintEvent. The constructor and setColors are protected, so subclasses set the
 * colours. setColors stores the fill and border that paintEvent reads, and tints both children. A
 * click on the remove button runs the stored onDelete callback. Nothing else in the chip reacts to
 * the mouse.
 */
#include "widgets/CapsuleChip.h"

#include "widgets/ButtonStyle.h"
#include "widgets/CapsuleLabel.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace tavrin {

namespace {
constexpr int kRemoveIconSize = 8;
} // namespace

CapsuleChip::CapsuleChip(const QString& text, QWidget* parent)
    : QWidget(parent), label_(makePlainLabel(text, this)), removeButton_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    // These margins and this spacing are the chip's padding. With the fixed size policy set below,
    // the chip's size is these plus the size hints of the label and the button.
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addWidget(removeButton_, 0, Qt::AlignVCenter);
    label_->setFont(textFont(TextStyle::caption, QFont::DemiBold));

    // A plain button: just the symbol, no frame; a click takes no keyboard focus from the screen.
    removeButton_->setAutoRaise(true);
    takeFocusByTabOnly(removeButton_);
    removeButton_->setCursor(Qt::PointingHandCursor);
    removeButton_->setIconSize(QSize(kRemoveIconSize, kRemoveIconSize));
    removeButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"));
    removeButton_->setFont(textFont(TextStyle::caption2, QFont::Bold));
    // The button stays hidden until a subclass calls setRemoveButtonVisible(true).
    removeButton_->hide();
    connect(removeButton_, &QToolButton::clicked, this, [this] {
        // The callback may remove this chip; run a copy.
        auto onDelete = onDelete_;
        if (onDelete) {
            onDelete();
        }
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString CapsuleChip::text() const { return label_->text(); }

void CapsuleChip::setColors(const QColor& fill, std::optional<QColor> border, const QColor& foreground, const QColor& removeColor) {
    fill_ = fill;
    border_ = border;
    foreground_ = foreground;
    SharedColors::setForeground(label_, foreground);
    SharedColors::setForeground(removeButton_, removeColor);
    // The close icon is rebuilt in removeColor on every call, so the symbol follows the latest
    // colours.
    Icons::applyTo(removeButton_, Icons::tinted(Icon::close, removeColor), QStringLiteral("×"));
    update();
}

void CapsuleChip::setRemoveButtonVisible(bool visible) { removeButton_->setVisible(visible); }

void CapsuleChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only the capsule is painted here. The label and the button are child widgets and draw
    // themselves on top of it.
    CapsuleLabel::paintCapsule(painter, QRectF(rect()), fill_, border_);
}

} // namespace tavrin

#include "moc_CapsuleChip.cpp"
