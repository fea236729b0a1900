/*
 * Builds one card of adjustment rows under a header with an optional fold button and a section
 * reset button, and keeps the rows' visibility in step with the fold state. The constructor lays
 * out the header, creates one DevelopAdjustmentRowView per field in the order given, and calls
 * updateFold so the card already matches its state before it is first painted. expanded_ holds the
 * fold state; it is empty for an untitled card, which makes setExpanded do nothing and isExpanded
 * report open. resetSection goes through the store one field at a time.
 */
#include "develop/ui/DevelopAdjustmentSectionView.h"

#include "develop/DevelopStore.h"
#include "develop/ui/DevelopAdjustmentRowView.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

DevelopAdjustmentSectionView::DevelopAdjustmentSectionView(DevelopStore& store, const QString& title,
                                                           std::optional<bool> expanded,
                                                           QList<DevelopAdjustmentField> fields, QWidget* parent)
    : DevelopCardFrame(parent), store_(store), fields_(std::move(fields)), expanded_(title.isEmpty() ? std::nullopt : expanded),
      resetSection_(new QToolButton), rowsHost_(new QWidget) {
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    if (!title.isEmpty()) {
        titleButton_ = new QToolButton;
        titleButton_->setText(title);
        titleButton_->setAutoRaise(true);
        titleButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        titleButton_->setFocusPolicy(Qt::NoFocus);
        QFont font = textFont(TextStyle::caption, QFont::DemiBold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        titleButton_->setFont(font);
        titleButton_->setIconSize(QSize(8, 8));
        SharedColors::setForeground(titleButton_, SharedColors::secondaryText());
        connect(titleButton_, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
        header->addWidget(titleButton_);
    }
    header->addStretch(1);
    Icons::applyTo(resetSection_, Icon::revert, QStringLiteral("Reset section"));
    resetSection_->setToolTip(QStringLiteral("Reset section"));
    resetSection_->setAutoRaise(true);
    resetSection_->setFixedSize(14, 14);
    resetSection_->setIconSize(QSize(8, 8));
    resetSection_->setFocusPolicy(Qt::NoFocus);
    connect(resetSection_, &QToolButton::clicked, this, &DevelopAdjustmentSectionView::resetSection);
    header->addWidget(resetSection_);
    stack()->addLayout(header);

    auto* rows = new QVBoxLayout(rowsHost_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (DevelopAdjustmentField field : fields_) {
        auto* row = new DevelopAdjustmentRowView(store_, field);
        rows_.append(row);
        rows->addWidget(row);
    }
    stack()->addWidget(rowsHost_);
    updateFold();
}

// An empty optional reads as open, which is the fixed state of an untitled card.
bool DevelopAdjustmentSectionView::isExpanded() const { return expanded_.value_or(true); }

void DevelopAdjustmentSectionView::setExpanded(bool expanded) {
    // Folding is refused for a card without a title, since there would be no button to open it
    // again.
    if (!expanded_) {
        return;
    }
    expanded_ = expanded;
    updateFold();
}

void DevelopAdjustmentSectionView::updateFold() {
    rowsHost_->setVisible(isExpanded());
    if (titleButton_) {
        // The title button's chevron follows the state: down while open, right while folded.
        Icons::applyTo(titleButton_, isExpanded() ? Icon::chevronDown : Icon::chevronRight,
                       QString());
    }
}

void DevelopAdjustmentSectionView::resetSection() {
    for (DevelopAdjustmentField field : fields_) {
        // Each field is made the selected one just before it is reset, so after the loop the last
        // field of the list was selected last; for the Tone card that is blacks.
        store_.setSelectedDevelopAdjustmentField(field);
        store_.resetAdjustmentValue(field, defaultValue(field));
    }
}

} // namespace tavrin

#include "moc_DevelopAdjustmentSectionView.cpp"
