/*
 * One adjustment row: a reset button, a short label, the formatted value and a slider for one
 * field of the develop store. Slider edits go straight to the store. The row updates only through
 * refresh on developAdjustmentsChanged, so it always shows the store's value. An event filter on
 * the slider wraps each left-button hold in beginAdjustmentDrag and endAdjustmentDrag. Hiding the
 * slider or destroying the row ends an open hold. Pressing the row, editing or resetting selects
 * the field in the store.
 */
#include "develop/ui/DevelopAdjustmentRowView.h"

#include "develop/DevelopStore.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TavrinSlider.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace tavrin {

using Field = DevelopAdjustmentField;

QString DevelopAdjustmentRowView::shortLabel(Field field) {
    switch (field) {
    case Field::exposureEV: return QStringLiteral("Exposure");
    case Field::temperatureOffsetK: return QStringLiteral("Temperature");
    case Field::tint: return QStringLiteral("Tint");
    case Field::contrast: return QStringLiteral("Contrast");
    case Field::highlights: return QStringLiteral("Highlights");
    case Field::shadows: return QStringLiteral("Shadows");
    case Field::whites: return QStringLiteral("Whites");
    case Field::blacks: return QStringLiteral("Blacks");
    case Field::saturation: return QStringLiteral("Saturation");
    case Field::texture: return QStringLiteral("Texture");
    case Field::clarity: return QStringLiteral("Clarity");
    case Field::luminanceNoiseReduction: return QStringLiteral("Luminescence");
    case Field::colorNoiseReduction: return QStringLiteral("Color");
    case Field::sharpening: return QStringLiteral("Amount");
    case Field::sharpenRadius: return QStringLiteral("Radius");
    case Field::sharpenDetail: return QStringLiteral("Detail");
    case Field::sharpenMask: return QStringLiteral("Mask");
    case Field::angleDegrees: return QStringLiteral("Angle");
    }
    // A value outside the listed fields gets an empty label.
    return {};
}

QString DevelopAdjustmentRowView::valueText(Field field, double value) {
    switch (field) {
    // For example, exposure 0.5 shows "+0.5EV", temperature -200 shows "-200K", and saturation 1.2
    // shows "x1.20".
    case Field::exposureEV: return QString::asprintf("%+.1fEV", value);
    case Field::temperatureOffsetK: return QString::asprintf("%+.0fK", value);
    case Field::tint:
    case Field::contrast:
    case Field::highlights:
    case Field::shadows:
    case Field::texture:
    case Field::clarity: return QString::asprintf("%+.0f", value);
    case Field::saturation: return QString::asprintf("x%.2f", value);
    case Field::sharpenRadius: return QString::asprintf("%.2f", value);
    case Field::angleDegrees: return QString::asprintf("%+.1f°", value);
    // Whites, blacks, noise reduction and the sharpening amount, detail and mask show as unsigned
    // whole numbers, for example 25 as "25".
    default: return QString::asprintf("%.0f", value);
    }
}

bool DevelopAdjustmentRowView::isAtDefault(Field field, double value) {
    // The tolerance absorbs floating-point error, so a value reached by slider steps still counts
    // as the default.
    return std::abs(value - defaultValue(field)) < 0.0001;
}

DevelopAdjustmentRowView::DevelopAdjustmentRowView(DevelopStore& store, Field field, QWidget* parent)
    : QWidget(parent), store_(store), field_(field), reset_(new QToolButton), value_(new QLabel),
      slider_(new TavrinSlider(range(field).minimum, range(field).maximum, step(field))) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 1, 0, 1);
    column->setSpacing(5);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    Icons::applyTo(reset_, Icon::revert, QStringLiteral("Reset"));
    reset_->setAutoRaise(true);
    reset_->setFixedSize(16, 16);
    reset_->setIconSize(QSize(9, 9));
    // The tooltip uses the field's full title; the label beside it uses the short one.
    reset_->setToolTip(QStringLiteral("Reset ") + title(field));
    reset_->setFocusPolicy(Qt::NoFocus);
    auto* label = new QLabel(shortLabel(field));
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    value_->setTextFormat(Qt::PlainText);
    QFont digits = textFont(TextStyle::caption2);
    // A monospace hint keeps the digits a fixed width, so the value does not jitter as it changes.
    digits.setStyleHint(QFont::Monospace);
    value_->setFont(digits);
    SharedColors::setForeground(value_, SharedColors::secondaryText());
    top->addWidget(reset_);
    top->addWidget(label);
    top->addSpacing(8);
    top->addStretch(1);
    top->addWidget(value_);
    column->addLayout(top);
    // Without focus the slider cannot be changed from the keyboard, so every change comes through
    // the mouse and the filter below.
    slider_->setFocusPolicy(Qt::NoFocus);
    column->addWidget(slider_);

    connect(reset_, &QToolButton::clicked, this, &DevelopAdjustmentRowView::resetToDefault);
    // Double-clicking the knob takes the same reset path as the button.
    slider_->setOnKnobDoubleClick([this] { resetToDefault(); });
    connect(slider_, &TavrinSlider::valueEdited, this, [this](double value) {
        // The field is selected before the value is set.
        store_.setSelectedDevelopAdjustmentField(field_);
        store_.setAdjustmentValue(field_, value);
    });
    // Every change to the adjustments, from this row or elsewhere, is shown through refresh.
    connect(&store_, &DevelopStore::developAdjustmentsChanged, this, &DevelopAdjustmentRowView::refresh);
    // The filter sees the slider's mouse events before the slider does.
    slider_->installEventFilter(this);
    refresh();
}

DevelopAdjustmentRowView::~DevelopAdjustmentRowView() {
    // A row destroyed mid-hold still closes the drag it opened in the store.
    if (isHoldingSlider_) {
        store_.endAdjustmentDrag();
    }
}

bool DevelopAdjustmentRowView::eventFilter(QObject* watched, QEvent* event) {
    // Only the slider's events are inspected; everything else goes to the base filter.
    if (watched != slider_) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // The flag makes a press and its double-click open at most one drag while a hold is
        // active.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !isHoldingSlider_) {
            isHoldingSlider_ = true;
            store_.beginAdjustmentDrag();
        }
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && isHoldingSlider_) {
            isHoldingSlider_ = false;
            // After the slider has handled the release: its last value is still part of the drag.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The queued call runs after the slider's release handling and ends the drag
                    // only if no new hold has started in between.
                    if (!isHoldingSlider_) {
                        store_.endAdjustmentDrag();
                    }
                },
                Qt::QueuedConnection);
        }
        break;
    case QEvent::Hide:
        // When the slider hides mid-hold the drag is ended at once, since no release will follow.
        if (isHoldingSlider_) {
            isHoldingSlider_ = false;
            store_.endAdjustmentDrag();
        }
        break;
    default:
        break;
    }
    // Returning the base result lets every event reach the slider.
    return QWidget::eventFilter(watched, event);
}

QString DevelopAdjustmentRowView::displayedValueText() const { return value_->text(); }

void DevelopAdjustmentRowView::refresh() {
    // The value is read from the store, not from the slider.
    const double value = store_.developAdjustments().value(field_);
    slider_->setValue(value);
    value_->setText(valueText(field_, value));
    // Reset is enabled only while the value differs from the field's default.
    reset_->setEnabled(!isAtDefault(field_, value));
}

void DevelopAdjustmentRowView::resetToDefault() {
    store_.setSelectedDevelopAdjustmentField(field_);
    store_.resetAdjustmentValue(field_, defaultValue(field_));
}

void DevelopAdjustmentRowView::mousePressEvent(QMouseEvent* event) {
    // Clicking anywhere on the row selects its field, then normal handling continues.
    store_.setSelectedDevelopAdjustmentField(field_);
    QWidget::mousePressEvent(event);
}

} // namespace tavrin

#include "moc_DevelopAdjustmentRowView.cpp"
