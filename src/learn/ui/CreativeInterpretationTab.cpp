/*
 * Joins the process card and the result browser, and owns the browser's selection, which the pane
 * reads and writes through the two lambdas. Store signals are gathered by a debouncer into one
 * refresh. That refresh re-syncs the selection only when the results revision has moved since the
 * last sync, then rebuilds the pane's list.
 */
#include "learn/ui/CreativeInterpretationTab.h"

#include "learn/ui/CreativeInterpretationProcessCard.h"
#include "learn/ui/CreativeInterpretationResultBrowserPane.h"
#include "learn/ui/LearnViewFormatting.h"
#include "learn/workflow/LearnStore.h"

#include <QVBoxLayout>

namespace tavrin {

CreativeInterpretationTab::CreativeInterpretationTab(LearnStore& store, QWidget* parent)
    : QWidget(parent), store_(store), processCard_(new CreativeInterpretationProcessCard(store)),
      pane_(new CreativeInterpretationResultBrowserPane(
          store, [this] { return selectedBrowserResultID_; },
          [this](std::optional<QUuid> id) { setSelectedBrowserResultID(id); })) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(processCard_);
    column->addWidget(pane_, 1);

    const auto schedule = [this] { scheduleRefresh(); };
    // All seven store signals lead to the same debounced refresh, so a burst of them produces one
    // redraw.
    for (auto signal : {&LearnStore::interpretationResultsChanged, &LearnStore::interpretationResultsRevisionChanged,
                        &LearnStore::interpretationProgressChanged, &LearnStore::interpretationPhaseChanged,
                        &LearnStore::isBusyChanged, &LearnStore::pairingWorkspaceChanged, &LearnStore::filesChanged}) {
        connect(&store_, signal, this, schedule);
    }
    // The selection is synced before the first list build, so the pane's first detail already
    // shows the synced choice.
    syncSelection();
    pane_->refreshList();
}

void CreativeInterpretationTab::setFileRevealer(FileRevealer revealer) { pane_->setFileRevealer(std::move(revealer)); }

void CreativeInterpretationTab::setSelectedBrowserResultID(const std::optional<QUuid>& id) {
    selectedBrowserResultID_ = id;
    // Every write reaches the pane, even one that sets the same id again.
    pane_->selectionDidChange();
}

void CreativeInterpretationTab::syncSelection() {
    // Recording the revision here is what lets refresh skip the sync until the results change
    // again.
    syncedRevision_ = store_.interpretationResultsRevision();
    selectedBrowserResultID_ = learnview::syncedSelection(store_.interpretationResults(), selectedBrowserResultID_);
}

void CreativeInterpretationTab::scheduleRefresh() {
    refreshSoon_.schedule([this] { refresh(); });
}

void CreativeInterpretationTab::refresh() {
    processCard_->refresh();
    // Syncing comes before refreshList so the list and the detail use the new selection.
    // selectionDidChange then repaints the list and takes the keyboard back.
    if (syncedRevision_ != store_.interpretationResultsRevision()) {
        syncSelection();
        pane_->refreshList();
        pane_->selectionDidChange();
    } else {
        pane_->refreshList();
    }
}

} // namespace tavrin

#include "moc_CreativeInterpretationTab.cpp"
