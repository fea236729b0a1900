/*
 * Builds one row per item: a round accent badge holding the item's position, counted from 1,
 * beside a wrapping item label. Badges and labels are kept in item order for the accessors.
 */
#include "settings/GuideNumberedList.h"

#include "settings/GuideListItems.h"
#include "settings/ScrollPage.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

namespace {

constexpr int kBadgeSide = 24;

// The step number: white on an accent circle.
QLabel* makeNumberBadge(int number, QWidget* parent) {
    auto* badge = new QLabel(QString::number(number), parent);
    badge->setTextFormat(Qt::PlainText);
    badge->setFixedSize(kBadgeSide, kBadgeSide);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(textFont(TextStyle::callout, QFont::DemiBold));
    // A border radius of half the 24-pixel side, 12, turns the square label into a circle.
    badge->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: %1; border-radius: %2px; }")
                             .arg(SharedColors::accent().name())
                             .arg(kBadgeSide / 2));
    return badge;
}

} // namespace

GuideNumberedList::GuideNumberedList(const QStringList& items, QWidget* parent) : QWidget(parent), items_(items) {
    QVBoxLayout* layout = makeColumnLayout(this, 12);
    int position = 0;
    for (const QString& item : items_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        // Pre-increment, so the first item gets 1, the second 2.
        QLabel* number = makeNumberBadge(++position, this);
        numberLabels_.append(number);
        // Top alignment keeps the badge level with the first line when the text wraps.
        row->addWidget(number, 0, Qt::AlignTop);
        QLabel* text = makeGuideItemLabel(item, this);
        itemLabels_.append(text);
        row->addWidget(text, 1);
        layout->addLayout(row);
    }
}

} // namespace tavrin

#include "moc_GuideNumberedList.cpp"
