/*
 * Shows the pairing section as a stack of three pages: the workspace view (the stats card plus
 * three disclosure lists), the start card and the empty state. refresh picks the page. With a
 * pairing workspace it shows the workspace view; without one it shows the start card if any edited
 * file exists, otherwise the empty state. Four store signals feed a zero-delay debouncer into
 * refresh. refresh rebuilds the matched rows, the conflict widgets and the unmatched chips,
 * turning file ids into records through a lookup over the store's files. Three flags hold which
 * list is open: setExpanded applies a user's change, resetExpansion sets defaults when the
 * workspace changes, and applyExpansion pushes the flags to the groups.
 */
#include "learn/ui/CreativePairingTab.h"

#include "learn/ui/CreativePairingStats.h"
#include "learn/ui/CreativePairingStatsCard.h"
#include "learn/ui/LearnConflictRow.h"
#include "learn/ui/LearnGridListView.h"
#include "learn/ui/LearnListModel.h"
#include "learn/ui/LearnPairRow.h"
#include "learn/ui/LearnUnmatchedFileChip.h"
#include "learn/ui/LearnWidgets.h"
#include "learn/workflow/LearnStore.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/EmptyStateView.h"
#include "widgets/PlainText.h"
#include "widgets/SectionCard.h"
#include "widgets/SharedColors.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// The enumerators' order, matchedPairs, conflicts, unmatched, gives 0, 1 and 2, the same order in
// which the constructor's loop fills groups_, bodies_ and emptyTexts_.
int indexOf(CreativePairingTab::List list) { return static_cast<int>(list); }
} // namespace

CreativePairingTab::CreativePairingTab(LearnStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Pages go in as workspace, start card and empty state; refresh selects them by widget, so
    // this order only fixes their indices.
    stack_ = new QStackedWidget;
    outer->addWidget(stack_);

    // The workspace view.
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    statsCard_ = new CreativePairingStatsCard(store);
    column->addWidget(statsCard_);
    // Index-aligned with List: 0 is matched pairs, 1 conflicts, 2 unmatched; each pass of the loop
    // builds that index's body, empty text and group.
    const std::array<QString, 3> emptyTexts{QStringLiteral("Import original and edited photos to start pairing."),
                                            QStringLiteral("No unresolved conflicts."),
                                            QStringLiteral("No unmatched edited photos.")};
    for (int i = 0; i < 3; ++i) {
        auto* body = new QWidget;
        auto* bodyColumn = new QVBoxLayout(body);
        // The column's spacing between a header and its list.
        bodyColumn->setContentsMargins(0, 16, 0, 0);
        // The matched list's body is spaced 12 and the other two 10.
        bodyColumn->setSpacing(i == 0 ? 12 : 10);
        emptyTexts_[i] = learnview::paragraph(emptyTexts[static_cast<size_t>(i)], TextStyle::body, SharedColors::secondaryText());
        bodyColumn->addWidget(emptyTexts_[i]);
        bodies_[i] = body;
        // Created with an empty title; refresh sets each title with its current count.
        auto* group = new DisclosureGroup(QString(), body, false);
        group->headerButton()->setFont(textFont(TextStyle::headline));
        // The lists' headers stand a little taller than the sidebar's.
        group->headerButton()->setMinimumHeight(group->headerButton()->sizeHint().height() + 4);
        // The reactions to the user's own change decide what else opens or closes.
        connect(group, &DisclosureGroup::expandedEdited, this,
                [this, i](bool expanded) { setExpanded(static_cast<List>(i), expanded); });
        groups_[i] = group;
        column->addWidget(group);
    }
    matchedList_ = new LearnGridListView(260, 3, LearnPairRow::kRowHeight, 560);
    // Each row's delete action passes its row id to the store; refresh fills those ids with the
    // candidate ids, so this deletes that pairing.
    matchedList_->setItemDelegate(new LearnPairRow(matchedList_, [this](const QUuid& id) { store_.deletePairing(id); }));
    bodies_[0]->layout()->addWidget(matchedList_);
    // Conflicts are not a model-backed list: refresh clears this column and adds one
    // LearnConflictRow widget per listed conflict.
    conflictColumn_ = new QWidget;
    auto* conflictLayout = new QVBoxLayout(conflictColumn_);
    conflictLayout->setContentsMargins(0, 0, 0, 0);
    conflictLayout->setSpacing(8);
    bodies_[1]->layout()->addWidget(conflictColumn_);
    unmatchedList_ = new LearnGridListView(160, 8, LearnUnmatchedFileChip::kRowHeight, 240);
    unmatchedList_->setItemDelegate(new LearnUnmatchedFileChip(unmatchedList_));
    bodies_[2]->layout()->addWidget(unmatchedList_);
    // The stretch keeps the card and groups packed at the top when they are shorter than the view.
    column->addStretch(1);
    workspaceView_ = learnview::scrollArea(content);
    stack_->addWidget(workspaceView_);

    // Before the first pairing.
    auto* startContent = new QWidget;
    auto* startColumn = new QVBoxLayout(startContent);
    startColumn->setContentsMargins(16, 16, 16, 16);
    auto* card = new SectionCard(QStringLiteral("Pairing"));
    card->contentLayout()->setSpacing(12);
    card->contentLayout()->addWidget(learnview::paragraph(
        QStringLiteral("Import original and edited photos first, then start pairing."), TextStyle::body,
        SharedColors::secondaryText()));
    // The button only runs the pairing; refresh sets whether it is enabled from canStartPairing
    // each time the start card can be shown.
    startButton_ = learnview::button(QStringLiteral("Start Pairing"), Icon::refresh, true,
                                     [this] { store_.runPairing(); });
    card->contentLayout()->addWidget(startButton_, 0, Qt::AlignLeft);
    startColumn->addWidget(card);
    startColumn->addStretch(1);
    startCard_ = learnview::scrollArea(startContent);
    stack_->addWidget(startCard_);

    // Shown when there is no workspace and no file record of the edited type.
    emptyState_ = new EmptyStateView(QStringLiteral("Import edited photos first"),
                                     QStringLiteral("Pairing starts from the edited library and does not need a selected profile."),
                                     Icon::refresh);
    stack_->addWidget(emptyState_);

    // Every one of these signals only schedules, so several firing in one turn lead to a single
    // refresh.
    const auto schedule = [this] { scheduleRefresh(); };
    connect(&store_, &LearnStore::pairingWorkspaceChanged, this, schedule);
    connect(&store_, &LearnStore::filesChanged, this, schedule);
    connect(&store_, &LearnStore::pairingProgressChanged, this, schedule);
    connect(&store_, &LearnStore::isBusyChanged, this, schedule);
    // A direct first refresh sets the right page and lists before any signal arrives.
    refresh();
}

void CreativePairingTab::scheduleRefresh() {
    refreshSoon_.schedule([this] { refresh(); });
}

void CreativePairingTab::refresh() {
    const std::optional<LearnPairingWorkspace>& workspace = store_.pairingWorkspace();
    // With no workspace, expansionKey_ is dropped, so the next workspace always resets which list
    // is open, even one with the same id and counts.
    if (!workspace) {
        expansionKey_.reset();
        // For example, files holding only original photos give false and the empty state; one
        // edited record is enough for the start card.
        const bool hasEdited = std::any_of(store_.files().begin(), store_.files().end(),
                                           [](const LearnFileRecord& r) { return r.fileType == LearnFileType::edited; });
        startButton_->setEnabled(store_.canStartPairing());
        stack_->setCurrentWidget(hasEdited ? startCard_ : static_cast<QWidget*>(emptyState_));
        return;
    }
    stack_->setCurrentWidget(workspaceView_);
    statsCard_->refresh();

    QHash<QUuid, qsizetype> byID;
    const QList<LearnFileRecord>& files = store_.files();
    // Walking backwards lets earlier indices overwrite later ones: two records with id x at 0 and
    // 1 insert x→1, then x→0.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        byID.insert(files[i].id, i); // the first record of an id wins
    }
    // Returns a copy of the record; gives nullopt both for a missing id and for an id not among
    // the store's files.
    const auto record = [&](const std::optional<QUuid>& id) -> std::optional<LearnFileRecord> {
        if (!id) {
            return std::nullopt;
        }
        const auto it = byID.constFind(*id);
        return it == byID.constEnd() ? std::nullopt : std::optional<LearnFileRecord>(files[*it]);
    };

    const QList<LearnPairCandidate> matched = CreativePairingStats::matchedPairs(*workspace);
    const QList<LearnConflict> conflicts = CreativePairingStats::listedConflicts(*workspace);
    const QList<LearnConflict> unmatched = CreativePairingStats::unmatchedFiles(*workspace);

    QList<LearnListRow> pairRows;
    pairRows.reserve(matched.size());
    for (const LearnPairCandidate& candidate : matched) {
        const std::optional<LearnFileRecord> edited = record(candidate.editedFileID);
        // The selected original is preferred; if it is unset or not found, the candidate's own raw
        // id is tried, and failing both the row reads "No RAW match".
        std::optional<LearnFileRecord> original = record(candidate.selectedRawFileID);
        if (!original) {
            original = record(candidate.rawFileID);
        }
        // A row is the candidate id, the edited file's name, the original's name, an empty field
        // and the candidate's confidence.
        pairRows.append({candidate.id, edited ? edited->fileName : QStringLiteral("Edited file"),
                         original ? original->fileName : QStringLiteral("No RAW match"), {}, candidate.confidence});
    }
    matchedList_->listModel()->setRows(std::move(pairRows));
    // The list and its empty text are shown in turn, so exactly one of them is visible.
    matchedList_->setVisible(!matched.isEmpty());
    emptyTexts_[0]->setVisible(matched.isEmpty());

    auto* conflictLayout = static_cast<QVBoxLayout*>(conflictColumn_->layout());
    // Old conflict rows are cleared before the new ones are added, so conflictRows() sees only
    // this refresh's rows.
    learnview::clearLayout(conflictLayout);
    for (const LearnConflict& conflict : conflicts) {
        QList<LearnFileRecord> originals;
        // Candidate originals whose ids do not resolve to a file are left out of the row.
        for (const QUuid& id : conflict.candidateRawFileIDs) {
            if (const auto original = record(id)) {
                originals.append(*original);
            }
        }
        // The id is copied so the callbacks do not depend on the conflicts list, which is local to
        // this call.
        const QUuid conflictID = conflict.id;
        conflictLayout->addWidget(new LearnConflictRow(
            conflict, record(conflict.editedFileID), originals,
            [this, conflictID](const std::optional<QUuid>& raw) { store_.chooseConflictOriginal(conflictID, raw); },
            [this, conflictID] { store_.ignoreConflict(conflictID); }));
    }
    conflictColumn_->setVisible(!conflicts.isEmpty());
    emptyTexts_[1]->setVisible(conflicts.isEmpty());

    QList<LearnListRow> chipRows;
    for (const LearnConflict& conflict : unmatched) {
        const std::optional<LearnFileRecord> edited = record(conflict.editedFileID);
        // Chips carry only the id and the edited file's name, with confidence 0.
        chipRows.append({conflict.id, edited ? edited->fileName : QStringLiteral("Edited file"), {}, {}, 0});
    }
    unmatchedList_->listModel()->setRows(std::move(chipRows));
    unmatchedList_->setVisible(!unmatched.isEmpty());
    emptyTexts_[2]->setVisible(unmatched.isEmpty());

    // Titles show the sizes of the listed sets, for example "Conflicts (2)", not the raw workspace
    // arrays.
    groups_[0]->setTitle(QStringLiteral("Matched Pairs (%1)").arg(matched.size()));
    groups_[1]->setTitle(QStringLiteral("Conflicts (%1)").arg(conflicts.size()));
    groups_[2]->setTitle(QStringLiteral("Unmatched (%1)").arg(unmatched.size()));

    // The key uses the workspace's raw candidate and conflict counts. Refreshes from file or
    // progress changes leave the key equal, so the user's open list survives them; a new workspace
    // id, or a count going from 3 to 2, resets it.
    const auto key = std::make_tuple(workspace->id, workspace->pairCandidates.size(), workspace->conflicts.size());
    if (expansionKey_ != key) {
        expansionKey_ = key;
        // The default is chosen from the listed conflicts, not from the raw count in the key.
        resetExpansion(!conflicts.isEmpty());
    }
    // Applied on every refresh, so the groups always match the flags after a rebuild.
    applyExpansion();
}

// Opens conflicts if any are listed, otherwise matched pairs; unmatched starts closed, so exactly
// one list is open.
void CreativePairingTab::resetExpansion(bool hasListedConflicts) {
    conflictsExpanded_ = hasListedConflicts;
    matchedExpanded_ = !hasListedConflicts;
    unmatchedExpanded_ = false;
}

bool CreativePairingTab::isExpanded(List list) const {
    switch (list) {
    case List::matchedPairs: return matchedExpanded_;
    case List::conflicts: return conflictsExpanded_;
    case List::unmatched: return unmatchedExpanded_;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

void CreativePairingTab::setExpanded(List list, bool expanded) {
    // The reactions answer the user's own change once; they do not set each other off.
    switch (list) {
    case List::matchedPairs:
        matchedExpanded_ = expanded;
        if (expanded) {
            // Opening any list closes the other two.
            conflictsExpanded_ = unmatchedExpanded_ = false;
        } else if (!conflictsExpanded_) {
            // For example, closing matched pairs while conflicts is also closed opens conflicts,
            // so the section is not left with every list shut.
            conflictsExpanded_ = true;
        }
        break;
    case List::conflicts:
        conflictsExpanded_ = expanded;
        if (expanded) {
            matchedExpanded_ = unmatchedExpanded_ = false;
        } else if (!matchedExpanded_) {
            matchedExpanded_ = true;
        }
        break;
    case List::unmatched:
        unmatchedExpanded_ = expanded;
        if (expanded) {
            matchedExpanded_ = conflictsExpanded_ = false;
        } else if (!matchedExpanded_ && !conflictsExpanded_) {
            matchedExpanded_ = true;
        }
        break;
    }
    // The flags change first and are then applied in one pass to all three groups.
    applyExpansion();
}

void CreativePairingTab::applyExpansion() {
    // The array order matches List, so index i goes to groups_[i].
    const bool expanded[3] = {matchedExpanded_, conflictsExpanded_, unmatchedExpanded_};
    for (int i = 0; i < 3; ++i) {
        groups_[i]->setExpanded(expanded[i]);
    }
}

QWidget* CreativePairingTab::shownContent() const { return stack_->currentWidget(); }
QToolButton* CreativePairingTab::header(List list) const { return groups_[indexOf(list)]->headerButton(); }

QList<LearnConflictRow*> CreativePairingTab::conflictRows() const {
    // The rows were added to the column's layout, which makes them its direct children; a deeper
    // search is not needed.
    return conflictColumn_->findChildren<LearnConflictRow*>(Qt::FindDirectChildrenOnly);
}

} // namespace tavrin

#include "moc_CreativePairingTab.cpp"
