#pragma once

#include "core/Debouncer.h"
#include "learn/ui/LearnSectionView.h"

#include <QList>
#include <QWidget>

namespace tavrin {

class LearnHeaderCard;
class LearnMetricCard;
class LearnTreeCard;

// The library section: the header with the imports, the four counts and the two folder trees.
class LearnTab : public QWidget {
    Q_OBJECT
public:
    LearnTab(LearnStore& store, LearnLibraryStore& libraryStore, LearnDeletionRequester requestDeletion,
             QWidget* parent = nullptr);

    LearnHeaderCard* headerCard() const { return header_; }
    const QList<LearnMetricCard*>& metricCards() const { return metrics_; }
    LearnTreeCard* originalsCard() const { return originals_; }
    LearnTreeCard* editedCard() const { return edited_; }

private:
    void refreshCounts();
    void scheduleTreeRefresh();
    void refreshTrees();

    LearnStore& store_;
    LearnLibraryStore& libraryStore_;
    LearnDeletionRequester requestDeletion_;
    LearnHeaderCard* header_;
    QList<LearnMetricCard*> metrics_;
    LearnTreeCard* originals_;
    LearnTreeCard* edited_;
    // Many store changes in one turn of the event loop make one tree refresh on the next.
    Debouncer<> treeRefreshSoon_{std::chrono::milliseconds(0), PendingAction::endsWithOwner};
};

} // namespace tavrin
