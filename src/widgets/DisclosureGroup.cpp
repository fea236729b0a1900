/*
 * Builds a collapsible group: a flat header button above an optional content widget, in a column
 * with no margins. expanded_ is the only state. refresh derives both the chevron and the content's
 * visibility from it, and every setter calls refresh. A header click flips the state itself and
 * then emits expandedEdited, whereas setExpanded called from code changes the state silently.
 */
#include "widgets/DisclosureGroup.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

DisclosureGroup::DisclosureGroup(const QString& title, QWidget* content, bool expanded, QWidget* parent)
    : QWidget(parent), expanded_(expanded) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    header_ = new QToolButton(this);
    header_->setText(escapeMnemonics(title));
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setAutoRaise(true);
    header_->setIconSize(QSize(10, 10));
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; text-align: left; }"));
    layout_->addWidget(header_);
    // The state changes before the signal, so a handler that reads isExpanded sees the new value.
    connect(header_, &QToolButton::clicked, this, [this] {
        setExpanded(!expanded_);
        emit expandedEdited(expanded_);
    });
    setContent(content);
    refresh();
}

void DisclosureGroup::setExpanded(bool expanded) {
    expanded_ = expanded;
    refresh();
}

void DisclosureGroup::setContent(QWidget* content) {
    // The group owns its content: the old content is deleted when replaced, and null leaves only
    // the header.
    delete content_;
    content_ = content;
    if (content_ != nullptr) {
        content_->setParent(this);
        layout_->addWidget(content_);
    }
    refresh();
}

void DisclosureGroup::setTitle(const QString& title) { header_->setText(escapeMnemonics(title)); }

void DisclosureGroup::refresh() {
    header_->setIcon(Icons::tinted(expanded_ ? Icon::chevronDown : Icon::chevronRight,
                                   SharedColors::secondaryText()));
    if (content_ != nullptr) {
        content_->setVisible(expanded_);
    }
}

} // namespace tavrin

#include "moc_DisclosureGroup.cpp"
