/*
 * Builds the interpretation process card and redraws it from the store on each call to refresh.
 * The constructor lays out the state label, the pending/total counter, a progress block and the
 * Run, Stop and Clear buttons, then calls refresh once so the card is filled before it is first
 * shown. Every refresh reads all values again from the store and keeps nothing between calls. The
 * buttons only forward to the store and never redraw the card themselves, so the card changes only
 * when refresh is called.
 */
#include "learn/ui/CreativeInterpretationProcessCard.h"

#include "learn/ui/LearnProgressBlock.h"
#include "learn/ui/LearnProgressCountsRow.h"
#include "learn/ui/LearnViewFormatting.h"
#include "learn/ui/LearnWidgets.h"
#include "learn/workflow/LearnStore.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

CreativeInterpretationProcessCard::CreativeInterpretationProcessCard(LearnStore& store, QWidget* parent)
    : SectionCard(QStringLiteral("Interpretation Process"), nullptr, parent), store_(store) {
    QVBoxLayout* column = contentLayout();
    column->setSpacing(12);

    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(learnview::label(QStringLiteral("Process state"), TextStyle::caption, QFont::DemiBold,
                                     SharedColors::secondaryText()));
    process_ = learnview::label({}, TextStyle::subheadline, QFont::DemiBold);
    left->addWidget(process_);
    top->addLayout(left);
    top->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(learnview::label(QStringLiteral("Remaining / total"), TextStyle::caption, QFont::DemiBold,
                                      SharedColors::secondaryText()),
                     0, Qt::AlignRight);
    counts_ = learnview::label({}, TextStyle::title2, QFont::Bold);
    right->addWidget(counts_, 0, Qt::AlignRight);
    top->addLayout(right);
    column->addLayout(top);

    countsRow_ = new LearnProgressCountsRow;
    // The counts row is handed to the progress block to place. Refresh feeds it current and total
    // only while a progress state exists.
    progressBlock_ = new LearnProgressBlock(false, countsRow_);
    column->addWidget(progressBlock_);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    stop_ = learnview::button(QStringLiteral("Stop Interpretation"), Icon::stopCircle, true,
                              [this] { stopInterpretation(); });
    // Stop takes the red button colour through its palette. Stop and Run sit side by side in the
    // row, but refresh makes only one of them visible at a time.
    QPalette red = stop_->palette();
    red.setColor(QPalette::Button, SharedColors::red());
    stop_->setPalette(red);
    run_ = learnview::button(QStringLiteral("Run Interpretation"), Icon::playFilled, true,
                             [this] { store_.runInterpretation(); });
    clear_ = learnview::button(QStringLiteral("Clear Results"), Icon::trash, false,
                               [this] { store_.clearInterpretationResults(); });
    buttons->addWidget(stop_);
    buttons->addWidget(run_);
    buttons->addWidget(clear_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    refresh();
}

void CreativeInterpretationProcessCard::stopInterpretation() {
    // The check means a click made when no job is running never reaches the store.
    if (store_.isInterpretationRunning()) {
        store_.requestInterpretationStop();
    }
}

void CreativeInterpretationProcessCard::refresh() {
    const std::optional<LearnProgressState>& progress = store_.interpretationProgress();
    const bool failed = store_.interpretationPhase() == LearnInterpretationPhase::failed;
    // While a run reports progress, its own label is shown. Otherwise the phase name is shown, and
    // the failed phase is drawn in red.
    setPlainText(process_, progress ? progress->label : learnview::interpretationPhaseName(store_.interpretationPhase()));
    SharedColors::setForeground(process_, failed ? SharedColors::red() : SharedColors::primaryText());
    // The left number counts pending work items and the right number counts interpretable pair
    // candidates. For example, 3 pending items out of 10 candidates reads "3 / 10".
    const qsizetype pending = store_.pendingInterpretationWorkItems().size();
    setPlainText(counts_, QString::number(pending) + QStringLiteral(" / ") +
                              QString::number(store_.interpretablePairCandidates().size()));
    progressBlock_->setProgress(progress);
    // When progress is empty, only the block receives the empty state. The counts row is not
    // touched and keeps the last values it was given.
    if (progress) {
        countsRow_->setProgress(progress->current, progress->total);
    }
    const bool running = store_.isInterpretationRunning();
    stop_->setVisible(running);
    run_->setVisible(!running);
    // Run needs both an idle store and at least one pending item. With zero pending items it stays
    // visible but disabled.
    run_->setEnabled(!store_.isBusy() && pending > 0);
    // Clear is enabled only when the store holds a latest interpretation result.
    clear_->setEnabled(store_.latestInterpretationResult().has_value());
}

} // namespace tavrin

#include "moc_CreativeInterpretationProcessCard.cpp"
