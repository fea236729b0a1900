#pragma once

#include "core/Debouncer.h"

#include <QUuid>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tavrin {

class DisclosureGroup;

class CreativePairingStatsCard;
class EmptyStateView;
class LearnGridListView;
class LearnConflictRow;
class LearnStore;

// The pairing section: the overview card and the three lists of the pairing workspace, one open
// at a time; before any pairing, the card that starts it or the "Import edited photos first" state.
class CreativePairingTab : public QWidget {
    Q_OBJECT
public:
    enum class List { matchedPairs, conflicts, unmatched };

    explicit CreativePairingTab(LearnStore& store, QWidget* parent = nullptr);

    bool isExpanded(List list) const;
    // The user opens or closes a list; the others follow so that one stays open.
    void setExpanded(List list, bool expanded);

    // What is shown: the workspace, the start card or the empty state.
    QWidget* shownContent() const;
    QWidget* workspaceView() const { return workspaceView_; }
    QWidget* startCard() const { return startCard_; }
    EmptyStateView* emptyState() const { return emptyState_; }
    QPushButton* startButton() const { return startButton_; }
    CreativePairingStatsCard* statsCard() const { return statsCard_; }
    QToolButton* header(List list) const;
    LearnGridListView* matchedList() const { return matchedList_; }
    LearnGridListView* unmatchedList() const { return unmatchedList_; }
    QList<LearnConflictRow*> conflictRows() const;

private:
    void scheduleRefresh();
    void refresh();
    void applyExpansion();
    void resetExpansion(bool hasListedConflicts);

    LearnStore& store_;
    // Many store changes in one turn of the event loop make one refresh on the next.
    Debouncer<> refreshSoon_{std::chrono::milliseconds(0), PendingAction::endsWithOwner};
    bool matchedExpanded_ = true;
    bool conflictsExpanded_ = false;
    bool unmatchedExpanded_ = false;
    // What the expansion was last reset from: the workspace id and its two counts.
    std::optional<std::tuple<QUuid, qsizetype, qsizetype>> expansionKey_;

    QStackedWidget* stack_;
    QWidget* workspaceView_;
    QWidget* startCard_;
    QPushButton* startButton_;
    EmptyStateView* emptyState_;
    CreativePairingStatsCard* statsCard_;
    DisclosureGroup* groups_[3];
    QWidget* bodies_[3];
    QLabel* emptyTexts_[3];
    LearnGridListView* matchedList_;
    LearnGridListView* unmatchedList_;
    QWidget* conflictColumn_;
};

} // namespace tavrin
