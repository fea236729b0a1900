/*
 * Shows a job's progress in one row: the count text sits at the leading edge, a stretch pushes the
 * percentage to the trailing edge, and learnview formatting helpers build both texts.
 */
#include "learn/ui/LearnProgressCountsRow.h"

#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tavrin {

LearnProgressCountsRow::LearnProgressCountsRow(QWidget* parent)
    : QWidget(parent), counts_(learnview::label({}, TextStyle::caption, std::nullopt, SharedColors::secondaryText())),
      percent_(learnview::label({}, TextStyle::caption, QFont::DemiBold, SharedColors::secondaryText())) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(counts_);
    row->addStretch(1);
    row->addWidget(percent_);
    // Fills both labels right away, so the row never shows blank text before the first real
    // setProgress call.
    setProgress(0, 0);
}

void LearnProgressCountsRow::setProgress(qint64 current, qint64 total) {
    setPlainText(counts_, learnview::progressCountsText(current, total));
    setPlainText(percent_, learnview::progressPercentText(current, total));
}

} // namespace tavrin

#include "moc_LearnProgressCountsRow.cpp"
