/*
 * Builds the scrollable Learn sidebar: an intro card with a "Local only" note, then one
 * LearnSectionSidebarItem per section in kAllLearnSections order. An item's action marks its
 * section selected and then emits selectionChanged. setSelection only updates the highlight, so
 * the owner can sync the sidebar without triggering the signal again.
 */
#include "learn/ui/LearnSidebarView.h"

#include "learn/ui/LearnSectionSidebarItem.h"
#include "learn/ui/LearnWidgets.h"
#include "widgets/Icons.h"
#include "widgets/SectionCard.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin {

LearnSidebarView::LearnSidebarView(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* card = new SectionCard(QStringLiteral("Learn"));
    QVBoxLayout* cardColumn = card->contentLayout();
    cardColumn->setSpacing(10);
    cardColumn->addWidget(learnview::paragraph(
        QStringLiteral("Learn follows five steps: Library, Pairing, Interpretation, Profiles, and Training."),
        TextStyle::callout, SharedColors::secondaryText()));
    auto* localRow = new QHBoxLayout;
    localRow->setSpacing(6);
    auto* lock = new QLabel;
    lock->setPixmap(Icons::pixmap(Icon::shield, 12, SharedColors::secondaryText(), devicePixelRatioF()));
    localRow->addWidget(lock);
    localRow->addWidget(learnview::label(QStringLiteral("Local only"), TextStyle::caption, QFont::Medium,
                                         SharedColors::secondaryText()));
    localRow->addStretch(1);
    cardColumn->addLayout(localRow);
    column->addWidget(card);

    auto* itemsColumn = new QVBoxLayout;
    itemsColumn->setSpacing(8);
    for (LearnSection section : kAllLearnSections) {
        // section is captured by value on each pass, so each item reports its own section.
        auto* item = new LearnSectionSidebarItem(section, [this, section] {
            setSelection(section);
            emit selectionChanged(section);
        });
        items_.append(item);
        itemsColumn->addWidget(item);
    }
    column->addLayout(itemsColumn);
    column->addStretch(1);
    auto* area = learnview::scrollArea(content);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(area);
    // Starts with library highlighted, matching the default of selection_, without emitting.
    setSelection(LearnSection::library);
}

void LearnSidebarView::setSelection(LearnSection section) {
    selection_ = section;
    // Each section appears once in items_, so exactly one item ends up selected.
    for (LearnSectionSidebarItem* item : std::as_const(items_)) {
        item->setSelected(item->section() == section);
    }
}

} // namespace tavrin

#include "moc_LearnSidebarView.cpp"
