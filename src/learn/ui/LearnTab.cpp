/*
 * The library section of Learn: a header card, four metric cards with file and folder counts, and
 * two folder-tree cards for original and edited files, all in one scroll area. Count signals from
 * LearnLibraryStore refresh the metrics at once. Tree, profile, pairing and file changes go
 * through a zero-delay debouncer, so a burst of them causes one rebuild. Removing a folder only
 * forwards a request to the deletion requester, and each tree asks LearnStore why a folder cannot
 * be removed.
 */
#include "learn/ui/LearnTab.h"

#include "learn/ui/LearnHeaderCard.h"
#include "learn/ui/LearnMetricCard.h"
#include "learn/ui/LearnTreeCard.h"
#include "learn/ui/LearnWidgets.h"
#include "learn/workflow/LearnLibraryStore.h"
#include "learn/workflow/LearnStore.h"
#include "widgets/AdaptiveGrid.h"
#include "widgets/SharedColors.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin {

namespace {
// Accents for the two folder metrics; the two file metrics use shared colours.
const QColor kIndigo = QColor::fromRgbF(0.35f, 0.34f, 0.84f);
const QColor kMint = QColor::fromRgbF(0.0f, 0.78f, 0.75f);
} // namespace

LearnTab::LearnTab(LearnStore& store, LearnLibraryStore& libraryStore, LearnDeletionRequester requestDeletion,
                   QWidget* parent)
    : QWidget(parent), store_(store), libraryStore_(libraryStore), requestDeletion_(std::move(requestDeletion)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    header_ = new LearnHeaderCard(store, libraryStore);
    column->addWidget(header_);

    // Order matters because refreshCounts writes by index: 0 original files, 1 edited files, 2
    // original folders, 3 edited folders.
    metrics_ = {new LearnMetricCard(QStringLiteral("Original Files"), Icon::tray, SharedColors::blue()),
                new LearnMetricCard(QStringLiteral("Edited Files"), Icon::photoOnPhoto, SharedColors::green()),
                new LearnMetricCard(QStringLiteral("Original Folders"), Icon::folder, kIndigo),
                new LearnMetricCard(QStringLiteral("Edited Folders"), Icon::folderSettings, kMint)};
    auto* metricGrid = new AdaptiveGrid(160, 12);
    metricGrid->setCards({metrics_.begin(), metrics_.end()});
    column->addWidget(metricGrid);

    // Nothing is deleted here; the request goes to the requester, and with no requester the remove
    // button does nothing.
    const auto onRemove = [this](const QString& path, LearnFileType fileType) {
        if (requestDeletion_) {
            requestDeletion_(LearnDeletionRequest::libraryFolder(path, fileType));
        }
    };
    // Both trees share this lookup, and each card adds its own file type to every call.
    const auto removalReason = [this](const QString& path, LearnFileType fileType) {
        return store_.removalReason(path, fileType);
    };
    originals_ = new LearnTreeCard(QStringLiteral("Original Photos"), QStringLiteral("Captured RAW files ready for styling"),
                                   SharedColors::blue(), Icon::camera, LearnFileType::original, onRemove,
                                   removalReason);
    edited_ = new LearnTreeCard(QStringLiteral("Edited Photos"), QStringLiteral("Finished exports used as style references"),
                                SharedColors::green(), Icon::photoOnPhoto, LearnFileType::edited,
                                onRemove, removalReason);
    auto* treeGrid = new AdaptiveGrid(320, 16);
    treeGrid->setCards({originals_, edited_});
    column->addWidget(treeGrid);
    column->addStretch(1);

    auto* area = learnview::scrollArea(content);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    outer->addWidget(area);

    // All four count signals share one slot, so any single count change rewrites all four cards.
    for (auto signal : {&LearnLibraryStore::originalFileCountChanged, &LearnLibraryStore::editedFileCountChanged,
                        &LearnLibraryStore::originalFolderCountChanged, &LearnLibraryStore::editedFolderCountChanged}) {
        connect(&libraryStore_, signal, this, &LearnTab::refreshCounts);
    }
    // A sync publishes seven fields in a row, and what is in use changes with the profiles and the
    // pairing workspace: the trees are rebuilt once per turn of the event loop.
    const auto scheduleTrees = [this] { scheduleTreeRefresh(); };
    connect(&libraryStore_, &LearnLibraryStore::originalFolderTreeChanged, this, scheduleTrees);
    connect(&libraryStore_, &LearnLibraryStore::editedFolderTreeChanged, this, scheduleTrees);
    connect(&store_, &LearnStore::profilesChanged, this, scheduleTrees);
    connect(&store_, &LearnStore::pairingWorkspaceChanged, this, scheduleTrees);
    connect(&store_, &LearnStore::filesChanged, this, scheduleTrees);
    // Fills the tab at construction so it shows current data before any signal fires; this
    // refreshTrees call runs directly, without the debouncer.
    refreshCounts();
    refreshTrees();
}

void LearnTab::refreshCounts() {
    metrics_[0]->setValue(QString::number(libraryStore_.originalFileCount()));
    metrics_[1]->setValue(QString::number(libraryStore_.editedFileCount()));
    metrics_[2]->setValue(QString::number(libraryStore_.originalFolderCount()));
    metrics_[3]->setValue(QString::number(libraryStore_.editedFolderCount()));
    // The tree cards also show counts, so a count change also schedules a tree refresh, which
    // merges with any refresh already pending.
    scheduleTreeRefresh();
}

void LearnTab::scheduleTreeRefresh() {
    // Repeated calls within one event-loop turn collapse into one refreshTrees call on the next
    // turn.
    treeRefreshSoon_.schedule([this] { refreshTrees(); });
}

void LearnTab::refreshTrees() {
    // The labels are built from the store's counts; for example, an original folder count of 3
    // gives "3 folders".
    originals_->setContent(libraryStore_.originalFolderTree(),
                           QString::number(libraryStore_.originalFolderCount()) + QStringLiteral(" folders"),
                           QString::number(libraryStore_.originalFileCount()) + QStringLiteral(" files"));
    edited_->setContent(libraryStore_.editedFolderTree(),
                        QString::number(libraryStore_.editedFolderCount()) + QStringLiteral(" folders"),
                        QString::number(libraryStore_.editedFileCount()) + QStringLiteral(" files"));
}

} // namespace tavrin

#include "moc_LearnTab.cpp"
