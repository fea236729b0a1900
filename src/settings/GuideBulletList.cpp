/*
 * Builds one row per item: an accent dot aligned to the top beside a wrapping item label that
 * takes the rest of the width. The labels are kept in item order for itemLabels().
 */
#include "settings/GuideBulletList.h"

#include "settings/GuideListItems.h"
#include "settings/ScrollPage.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavrin {

namespace {
constexpr int kDotSize = 7;
// Moves the dot down to the middle of the first text line.
constexpr int kDotTopInset = 6;
} // namespace

GuideBulletList::GuideBulletList(const QStringList& items, QWidget* parent) : QWidget(parent), items_(items) {
    QVBoxLayout* layout = makeColumnLayout(this, 10);
    for (const QString& item : items_) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        auto* dot = new QLabel(this);
        // Rendered for the widget's device pixel ratio.
        dot->setPixmap(Icons::pixmap(Icon::circleFilled, kDotSize, SharedColors::accent(), devicePixelRatioF()));
        dot->setContentsMargins(0, kDotTopInset, 0, 0);
        dot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(dot, 0, Qt::AlignTop);
        QLabel* text = makeGuideItemLabel(item, this);
        itemLabels_.append(text);
        // Stretch 1 gives the text all the width the dot leaves.
        row->addWidget(text, 1);
        layout->addLayout(row);
    }
}

} // namespace tavrin

#include "moc_GuideBulletList.cpp"
