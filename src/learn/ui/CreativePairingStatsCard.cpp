/*
 * Shows the pairing overview: two rows of count pills built from CreativePairingStats, Re-run and
 * Clear buttons, and a pairing progress block. Each refresh computes the stats from the store's
 * workspace again, refills both rows and resets the button states. The pill accessors find the
 * pills as children of the row widgets, so they reflect the last refresh.
 */
#include "learn/ui/CreativePairingStatsCard.h"

#include "learn/ui/CreativePairingStatPill.h"
#include "learn/ui/CreativePairingStats.h"
#include "learn/ui/LearnProgressBlock.h"
#include "learn/ui/LearnProgressCountsRow.h"
#include "learn/ui/LearnWidgets.h"
#include "widgets/SharedColors.h"
#include "learn/workflow/LearnStore.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
QWidget* pillRow() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // Pills pack to the left and top rather than spreading across the row.
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return row;
}

void fillRow(QWidget* row, const QList<CreativePairingStats::Pill>& pills) {
    // The cast relies on the row having been made by pillRow, which gives it a QHBoxLayout.
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    // The row is emptied before the new pills are added, so a refresh replaces the pills instead
    // of appending to them.
    learnview::clearLayout(layout);
    for (const CreativePairingStats::Pill& pill : pills) {
        layout->addWidget(new CreativePairingStatPill(pill.title, pill.value, pill.color));
    }
    // A row with no pills is hidden.
    row->setVisible(!pills.isEmpty());
}
} // namespace

CreativePairingStatsCard::CreativePairingStatsCard(LearnStore& store, QWidget* parent)
    : SectionCard(QStringLiteral("Pairing Overview"), nullptr, parent), store_(store), firstRow_(pillRow()),
      scoreRow_(pillRow()) {
    QVBoxLayout* column = contentLayout();
    column->setSpacing(12);
    column->addWidget(firstRow_);
    column->addWidget(scoreRow_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    rerun_ = learnview::button(QStringLiteral("Re-run Pairing"), Icon::refresh, false,
                               [this] { store_.runPairing(); });
    clear_ = learnview::button(QStringLiteral("Clear Pairings"), Icon::trash, false,
                               [this] { store_.clearPairings(); });
    buttons->addWidget(rerun_);
    buttons->addWidget(clear_);
    buttons->addStretch(1);
    column->addLayout(buttons);

    countsRow_ = new LearnProgressCountsRow;
    progressBlock_ = new LearnProgressBlock(true, countsRow_);
    progressBlock_->label()->setFont(textFont(TextStyle::caption));
    SharedColors::setForeground(progressBlock_->label(), SharedColors::secondaryText());
    progressBlock_->setContentsMargins(0, 2, 0, 0);
    column->addWidget(progressBlock_);
    refresh();
}

void CreativePairingStatsCard::refresh() {
    // With no workspace in the store, an empty one is used, so every pill drops out and Clear is
    // disabled.
    const LearnPairingWorkspace workspace = store_.pairingWorkspace().value_or(LearnPairingWorkspace{});
    const CreativePairingStats stats(workspace);
    fillRow(firstRow_, stats.firstRowPills);
    fillRow(scoreRow_, stats.scorePills);
    // Re-run needs the store to allow pairing and no pairing progress to be present.
    rerun_->setEnabled(store_.canStartPairing() && !store_.pairingProgress());
    clear_->setEnabled(!workspace.pairCandidates.isEmpty() || !workspace.conflicts.isEmpty());
    const std::optional<LearnProgressState>& progress = store_.pairingProgress();
    progressBlock_->setProgress(progress);
    if (progress) {
        // When there is no progress, the counts row keeps its last values and only the block
        // receives the empty state.
        countsRow_->setProgress(progress->current, progress->total);
    }
}

QList<CreativePairingStatPill*> CreativePairingStatsCard::firstRowPills() const {
    // Adding a widget to the row's layout makes it a child of the row, so direct children are
    // exactly the pills added by fillRow.
    return firstRow_->findChildren<CreativePairingStatPill*>(Qt::FindDirectChildrenOnly);
}

QList<CreativePairingStatPill*> CreativePairingStatsCard::scorePills() const {
    return scoreRow_->findChildren<CreativePairingStatPill*>(Qt::FindDirectChildrenOnly);
}

} // namespace tavrin

#include "moc_CreativePairingStatsCard.cpp"
