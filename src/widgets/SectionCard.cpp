#include "widgets/SectionCard.h"

#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr int kPadding = 14;
constexpr int kSpacing = 12;
constexpr qreal kCornerRadius = 16;
} // namespace

SectionCard::SectionCard(const QString& title, QWidget* content, QWidget* parent)
    : Card(CardLook::standard(kCornerRadius), parent), layout_(new QVBoxLayout(this)), titleLabel_(makePlainLabel(title, this)) {
    layout_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout_->setSpacing(kSpacing);
    titleLabel_->setFont(textFont(TextStyle::headline));
    layout_->addWidget(titleLabel_, 0, Qt::AlignLeft);
    if (content) {
        setContent(content);
    }
}

QString SectionCard::title() const { return titleLabel_->text(); }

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

} // namespace tavrin

#include "moc_SectionCard.cpp"
