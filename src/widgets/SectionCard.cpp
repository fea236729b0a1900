#include "widgets/SectionCard.h"

#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr int kPadding = 14;
constexpr int kSpacing = 12;
constexpr qreal kCornerRadius = 16;
} // namespace

SectionCard::SectionCard(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)), titleLabel_(makePlainLabel(title, this)) {
    layout_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout_->setSpacing(kSpacing);
    titleLabel_->setFont(textFont(TextStyle::headline));
    layout_->addWidget(titleLabel_, 0, Qt::AlignLeft);
    if (content) {
        setContent(content);
    }
}

QString SectionCard::title() const { return titleLabel_->text(); }

void SectionCard::setTitle(const QString& title) { setPlainText(titleLabel_, title); }

void SectionCard::setContent(QWidget* content) {
    if (content_ == content) {
        return;
    }
    if (content_) {
        layout_->removeWidget(content_);
        delete content_;
    }
    content_ = content;
    if (content_) {
        layout_->addWidget(content_);
    }
}

QVBoxLayout* SectionCard::contentLayout() {
    if (!content_) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        setContent(content);
    }
    return qobject_cast<QVBoxLayout*>(content_->layout());
}

void SectionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    QPainterPath fill;
    fill.addRoundedRect(outer, kCornerRadius, kCornerRadius);
    painter.fillPath(fill, SharedColors::controlBackground());
    // The outline lies inside the card's edge.
    const QRectF inner = outer.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(SharedColors::white(0.06), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, kCornerRadius - 0.5, kCornerRadius - 0.5);
}

} // namespace tavrin

#include "moc_SectionCard.cpp"
