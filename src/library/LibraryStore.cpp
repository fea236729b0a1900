/*
 * Keeps the sidebar tree's source state (photos directly in each standardized folder, the running
 * imports' roots and the folders they found) and rebuilds the published tree from it. When a batch
 * changes only the counts of folders already in the tree, it adds the changes into the published
 * tree in place instead. The insertion, merge and removal operations update that state and then
 * publish once. The constructor builds the child startup check with hooks that call back into this
 * store's sinks and the assets store; the integrity members below only forward to that child.
 */
#include "library/LibraryStore.h"

#include "catalog/LibraryFolderTree.h"
#include "library/AssetsStore.h"
#include "library/StartupCacheIntegrityCheck.h"

#include <QHash>
#include <algorithm>
#include <utility>
#include <vector>

namespace tavrin {

namespace {

// Components of the standardized path, the leading "/" counted as one.
qsizetype componentCount(const QString& path) {
    // Counts the slashes and adds one for the first name after the root. "/" gives 1, "/a/b" gives
    // 2 slashes + 1 = 3, and a path that standardizes to empty gives 0.
    const QString standardized = standardizedPath(path);
    return standardized.isEmpty() ? 0 : standardized.count(QLatin1Char('/')) + (standardized.size() > 1 ? 1 : 0);
}

// Whether the standardized `path` is the standardized `folder` or lies below it.
bool holds(const QString& folder, const QString& path) {
    // Both arguments must already be standardized. The character after the prefix must be a
    // separator, so "/a/bc" is not inside "/a/b" while "/a/b/c" is, and "/" holds every absolute
    // path. Equality is tested first, so a matching prefix means the path is longer and
    // at(folder.size()) is in range.
    return path == folder ||
           (path.startsWith(folder) && (folder == QLatin1String("/") || path.at(folder.size()) == QLatin1Char('/')));
}

// Adds the changes (folder → change in the photos directly in it) to the count of every node
// whose folder holds one of those folders, at every depth.
void addToCounts(QList<LibraryFolderNode>& nodes, const QHash<QString, int>& changes) {
    for (LibraryFolderNode& node : nodes) {
        // Only the changes this node holds go down to its children, so a sibling branch never sees
        // them. Example: changes {"/a/b": 3} add 3 to "/a" and to its child "/a/b", and nothing to
        // "/c".
        QHash<QString, int> below;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            if (holds(node.path, it.key())) {
                node.assetCount += it.value();
                below.insert(it.key(), it.value());
            }
        }
        if (!below.isEmpty()) {
            // Recursion stops at nodes that hold none of the changes.
            addToCounts(node.children, below);
        }
    }
}

} // namespace

LibraryStore::LibraryStore(LibraryServices services, AssetsStore& assetsStore, QObject* parent)
    : QObject(parent), services_(std::move(services)), assetsStore_(assetsStore) {
    // The hooks read the callbacks when they run: the composition root sets them after building
    // the store. The check is a child, so the hooks never outlive this store.
    StartupCacheIntegrityCheck::Hooks hooks;
    // Each hook tests its sink when it runs, not when it is captured, so sinks installed after
    // construction take effect; a missing sink is skipped.
    hooks.statusMessage = [this](const QString& text) {
        if (statusMessageSink_) {
            statusMessageSink_(text);
        }
    };
    hooks.previewRefresh = [this] {
        if (previewRefreshSink_) {
            previewRefreshSink_();
        }
    };
    hooks.reloadAssets = [this] { return assetsStore_.reloadAssets(false); };
    hooks.reloadImportedFolders = [this] {
        // Without a sink the repair gets an already finished future, so awaiting the folder reload
        // never blocks.
        return reloadImportedFoldersSink_ ? reloadImportedFoldersSink_() : async::ready();
    };
    hooks.fullDefinitionGeneration = [this](const QUuid& assetID, bool inProgress) {
        if (fullDefinitionGenerationSink_) {
            fullDefinitionGenerationSink_(assetID, inProgress);
        }
    };
    // Built here in the constructor, so the forwarding getters below can dereference
    // startupIntegrityCheck_ without a null test.
    startupIntegrityCheck_ = new StartupCacheIntegrityCheck(
        {services_.catalogStore, services_.importService, services_.derivedImageRegenerator,
         services_.fullDefinitionFileWriter, services_.previewCache, services_.backgroundTaskPool},
        std::move(hooks), this);
    using Check = StartupCacheIntegrityCheck;
    // The four change signals are relayed signal to signal, so bindings on this store's properties
    // follow the check's state.
    connect(startupIntegrityCheck_, &Check::showingStartupIntegrityAlertChanged, this,
            &LibraryStore::showingStartupIntegrityAlertChanged);
    connect(startupIntegrityCheck_, &Check::startupIntegrityMessageChanged, this,
            &LibraryStore::startupIntegrityMessageChanged);
    connect(startupIntegrityCheck_, &Check::startupIntegrityReportChanged, this,
            &LibraryStore::startupIntegrityReportChanged);
    connect(startupIntegrityCheck_, &Check::didRunStartupIntegrityCheckChanged, this,
            &LibraryStore::didRunStartupIntegrityCheckChanged);
}

LibraryStore::~LibraryStore() = default;

void LibraryStore::setStatusMessageSink(StatusMessageSink sink) { statusMessageSink_ = std::move(sink); }

void LibraryStore::setPreviewRefreshSink(PreviewRefreshSink sink) { previewRefreshSink_ = std::move(sink); }

void LibraryStore::setReloadImportedFoldersSink(ReloadImportedFoldersSink sink) {
    reloadImportedFoldersSink_ = std::move(sink);
}

void LibraryStore::setFullDefinitionGenerationSink(FullDefinitionGenerationSink sink) {
    fullDefinitionGenerationSink_ = std::move(sink);
}

bool LibraryStore::showingStartupIntegrityAlert() const { return startupIntegrityCheck_->showingStartupIntegrityAlert(); }

void LibraryStore::setShowingStartupIntegrityAlert(bool showing) {
    startupIntegrityCheck_->setShowingStartupIntegrityAlert(showing);
}

const QString& LibraryStore::startupIntegrityMessage() const { return startupIntegrityCheck_->startupIntegrityMessage(); }

const std::optional<StartupCacheIntegrityReport>& LibraryStore::startupIntegrityReport() const {
    return startupIntegrityCheck_->startupIntegrityReport();
}

bool LibraryStore::didRunStartupIntegrityCheck() const { return startupIntegrityCheck_->didRunStartupIntegrityCheck(); }

QFuture<void> LibraryStore::runStartupIntegrityCheckIfNeeded() {
    return startupIntegrityCheck_->runStartupIntegrityCheckIfNeeded();
}

QFuture<void> LibraryStore::beginStartupIntegrityRepair() { return startupIntegrityCheck_->beginStartupIntegrityRepair(); }

QFuture<QList<ImportProblem>> LibraryStore::repairStartupIntegrityCaches(const StartupCacheIntegrityReport& report) {
    return startupIntegrityCheck_->repairStartupIntegrityCaches(report);
}

// Counts come from the complete tree. Found import folders are dropped but the roots stay, so a
// running import's root still shows after the rebuild.
void LibraryStore::replaceFolderTree(const QList<LibraryFolderNode>& unfoldedTree) {
    folderAssetCounts_ = directAssetCounts(unfoldedTree);
    importFolders_.clear();
    publishFolderTree();
}

void LibraryStore::publishFolderTree(const std::optional<QHash<QString, int>>& countChanges) {
    // Fast path: the caller vouches that the shape is unchanged, so only the counts along the
    // affected branches move and no rebuild happens.
    if (countChanges) {
        addToCounts(folderTree_, *countChanges);
        emit folderTreeChanged();
        return;
    }
    // The running imports' roots, and the folders they found, show even before they hold photos.
    QSet<QString> roots;
    for (const QString& root : importRootPaths_) {
        // Roots are stored as passed; only their standardized, non-empty forms decide what shows.
        if (const QString folder = standardizedPath(root); !folder.isEmpty()) {
            roots.insert(folder);
        }
    }
    QSet<QString> shown = roots;
    for (const QString& folder : importFolders_) {
        // A found folder shows only while some running root holds it, so stale entries in
        // importFolders_ are filtered out here too.
        if (std::any_of(roots.cbegin(), roots.cend(), [&](const QString& root) { return holds(root, folder); })) {
            shown.insert(folder);
        }
    }
    // The full rebuild: an unfolded tree from the counts plus the shown folders, then folded for
    // browsing.
    folderTree_ = browsingFolderTree(unfoldedFolderTree(folderAssetCounts_, shown));
    emit folderTreeChanged();
}

void LibraryStore::setExpandedFolderPaths(const QSet<QString>& paths) {
    expandedFolderPaths_ = paths;
    // Notifies even when the set is unchanged.
    emit expandedFolderPathsChanged();
}

void LibraryStore::setImportRootPaths(const QSet<QString>& paths) {
    importRootPaths_ = paths;
    emit importRootPathsChanged();
    publishFolderTree();
}

void LibraryStore::insertImportRootPath(const QString& path) {
    importRootPaths_.insert(path);
    emit importRootPathsChanged();
    publishFolderTree();
}

void LibraryStore::removeImportRootPath(const QString& path) {
    importRootPaths_.remove(path);
    emit importRootPathsChanged();
    // The folders it found leave with it, unless another running import holds them.
    importFolders_.removeIf([&](const QString& folder) {
        return std::none_of(importRootPaths_.cbegin(), importRootPaths_.cend(),
                            [&](const QString& root) { return holds(standardizedPath(root), folder); });
    });
    publishFolderTree();
}

void LibraryStore::setFolderExpanded(const QString& path, bool expanded) {
    if (expanded) {
        expandedFolderPaths_.insert(path);
    } else {
        expandedFolderPaths_.remove(path);
    }
    emit expandedFolderPathsChanged();
}

QStringList LibraryStore::sortedFolderPaths(const QSet<QString>& paths) {
    // The paths are put in path order first, then stable-sorted by component count, so path order
    // survives among equal depths. Example: "/a" (2), "/a/b" (3) and "/b" (2) come out as "/a",
    // "/b", "/a/b" when path order puts "/a" before "/b".
    QStringList inPathOrder(paths.cbegin(), paths.cend());
    sortFolderPaths(inPathOrder);
    std::vector<std::pair<qsizetype, QString>> counted;
    counted.reserve(inPathOrder.size());
    for (const QString& path : inPathOrder) {
        counted.emplace_back(componentCount(path), path);
    }
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList sorted;
    sorted.reserve(inPathOrder.size());
    for (auto& [count, path] : counted) {
        sorted.append(std::move(path));
    }
    return sorted;
}

void LibraryStore::insertFolderIntoTree(const QString& path) {
    // Returns before the set version, which would otherwise announce the tree again for nothing.
    if (standardizedPath(path).isEmpty()) {
        return;
    }
    insertFoldersIntoTree({path});
}

void LibraryStore::insertFoldersIntoTree(const QSet<QString>& folderPaths) {
    if (folderPaths.isEmpty()) {
        return;
    }
    QSet<QString> roots;
    for (const QString& root : importRootPaths_) {
        // Standardized once here, then used both to reject the roots themselves and to require
        // that some root holds the folder.
        roots.insert(standardizedPath(root));
    }
    bool added = false;
    for (const QString& path : folderPaths) {
        const QString standardized = standardizedPath(path);
        // Only a running import's folders show; a root shows as a root.
        if (standardized.isEmpty() || importFolders_.contains(standardized) || roots.contains(standardized) ||
            std::none_of(roots.cbegin(), roots.cend(), [&](const QString& root) { return holds(root, standardized); })) {
            continue;
        }
        importFolders_.insert(standardized);
        added = true;
    }
    // Nothing new: the tree is announced again as it is.
    if (added) {
        publishFolderTree();
    } else {
        emit folderTreeChanged();
    }
}

void LibraryStore::mergeBatchIntoFolderTree(const QList<LibraryAsset>& assets) {
    if (assets.isEmpty()) {
        return;
    }
    const QHash<QString, int> added = directAssetCountsByFolder(assets);
    bool reshaped = false;
    for (auto it = added.cbegin(); it != added.cend(); ++it) {
        // operator[] creates a missing folder with 0. A count at or below zero means the folder
        // has no node yet, so the tree must be rebuilt. Example: "/x" at 5 gaining 2 becomes 7
        // with no rebuild, while a new "/y" gaining 1 forces a rebuild.
        int& count = folderAssetCounts_[it.key()];
        reshaped = reshaped || count <= 0;
        count += it.value();
    }
    // Most batches of an import go to folders that hold photos already: the tree keeps its shape
    // and only counts change, which costs far less than building it again.
    publishFolderTree(reshaped ? std::nullopt : std::optional(added));
    // The total grows by the number of assets in the batch, apart from any folder count.
    assetsStore_.setTotalLibraryAssetCount(assetsStore_.totalLibraryAssetCount() + assets.size());
}

void LibraryStore::removeAssetsFromFolderCounts(const QList<LibraryAsset>& assets) {
    if (assets.isEmpty()) {
        return;
    }
    const QHash<QString, int> removed = directAssetCountsByFolder(assets);
    QHash<QString, int> changes;
    bool reshaped = false;
    for (auto it = removed.cbegin(); it != removed.cend(); ++it) {
        // Folders the store never counted are skipped and record no change.
        const auto counted = folderAssetCounts_.find(it.key());
        if (counted == folderAssetCounts_.end()) {
            continue;
        }
        // Clamping to the current count keeps folder counts from going negative. Example: "/x" at
        // 3 with 5 listed removals takes 3 and records -3. It then reaches 0 and is erased, which
        // changes the shape and forces a full rebuild.
        const int taken = std::min(*counted, it.value());
        changes.insert(it.key(), -taken);
        *counted -= taken;
        if (*counted <= 0) {
            folderAssetCounts_.erase(counted);
            reshaped = true;
        }
    }
    publishFolderTree(reshaped ? std::nullopt : std::optional(changes));
    // The total drops by the number of listed assets, clamped at zero.
    assetsStore_.setTotalLibraryAssetCount(std::max<qint64>(assetsStore_.totalLibraryAssetCount() - assets.size(), 0));
}

} // namespace tavrin

#include "moc_LibraryStore.cpp"
