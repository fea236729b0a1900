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
    const QString standardized = standardizedPath(path);
    return standardized.isEmpty() ? 0 : standardized.count(QLatin1Char('/')) + (standardized.size() > 1 ? 1 : 0);
}

void subtractAssetCounts(LibraryFolderNode& node, const QHash<QString, int>& removedByFolder) {
    int removed = 0;
    for (auto it = removedByFolder.cbegin(); it != removedByFolder.cend(); ++it) {
        if (liesAtOrBelow(it.key(), node.path)) {
            removed += it.value();
        }
    }
    if (removed == 0) {
        return; // nothing below this node either
    }
    node.assetCount = std::max(node.assetCount - removed, 0);
    for (LibraryFolderNode& child : node.children) {
        subtractAssetCounts(child, removedByFolder);
    }
}

} // namespace

LibraryStore::LibraryStore(LibraryServices services, AssetsStore& assetsStore, QObject* parent)
    : QObject(parent), services_(std::move(services)), assetsStore_(assetsStore) {
    // The hooks read the callbacks when they run: the composition root sets them after building
    // the store. The check is a child, so the hooks never outlive this store.
    StartupCacheIntegrityCheck::Hooks hooks;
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
        return reloadImportedFoldersSink_ ? reloadImportedFoldersSink_() : async::ready();
    };
    hooks.fullDefinitionGeneration = [this](const QUuid& assetID, bool inProgress) {
        if (fullDefinitionGenerationSink_) {
            fullDefinitionGenerationSink_(assetID, inProgress);
        }
    };
    startupIntegrityCheck_ = new StartupCacheIntegrityCheck(
        {services_.catalogStore, services_.importService, services_.derivedImageRegenerator,
         services_.fullDefinitionFileWriter, services_.previewCache, services_.backgroundTaskPool},
        std::move(hooks), this);
    using Check = StartupCacheIntegrityCheck;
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

void LibraryStore::replaceFolderTree(const QList<LibraryFolderNode>& unfoldedTree) { publishFolderTree(unfoldedTree); }

void LibraryStore::publishFolderTree(QList<LibraryFolderNode> unfoldedTree) {
    unfoldedTree_ = std::move(unfoldedTree);
    folderTree_ = LibraryFolderNode::foldedTree(unfoldedTree_);
    emit folderTreeChanged();
}

void LibraryStore::setExpandedFolderPaths(const QSet<QString>& paths) {
    expandedFolderPaths_ = paths;
    emit expandedFolderPathsChanged();
}

void LibraryStore::setImportRootPaths(const QSet<QString>& paths) {
    importRootPaths_ = paths;
    emit importRootPathsChanged();
}

void LibraryStore::insertImportRootPath(const QString& path) {
    importRootPaths_.insert(path);
    emit importRootPathsChanged();
}

void LibraryStore::removeImportRootPath(const QString& path) {
    importRootPaths_.remove(path);
    emit importRootPathsChanged();
}

void LibraryStore::setFolderExpanded(const QString& path, bool expanded) {
    if (expanded) {
        expandedFolderPaths_.insert(path);
    } else {
        expandedFolderPaths_.remove(path);
    }
    emit expandedFolderPathsChanged();
}

QStringList LibraryStore::ancestorFolderPaths(const QString& path) {
    QStringList components = standardizedPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!components.isEmpty()) {
        components.removeLast();
    }
    QStringList chain;
    QString current;
    for (const QString& component : components) {
        current += QLatin1Char('/') + component;
        chain.append(current);
    }
    return chain;
}

QStringList LibraryStore::sortedFolderPaths(const QSet<QString>& paths) {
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

void LibraryStore::insertAncestorFoldersIntoTree(const QString& path) {
    const QStringList chain = ancestorFolderPaths(path);
    if (chain.isEmpty()) {
        return;
    }
    publishFolderTree(LibraryFolderNode::insertingFolders(chain, std::move(unfoldedTree_)));
}

void LibraryStore::insertFolderIntoTree(const QString& path) {
    const QString standardized = standardizedPath(path);
    if (standardized.isEmpty()) {
        return;
    }
    publishFolderTree(LibraryFolderNode::insertingFolders({standardized}, std::move(unfoldedTree_)));
}

void LibraryStore::insertFoldersIntoTree(const QSet<QString>& folderPaths) {
    if (folderPaths.isEmpty()) {
        return;
    }
    QStringList ordered = sortedFolderPaths(folderPaths);
    for (QString& path : ordered) {
        path = standardizedPath(path);
    }
    publishFolderTree(LibraryFolderNode::insertingFolders(ordered, std::move(unfoldedTree_)));
}

void LibraryStore::mergeBatchIntoFolderTree(const QList<LibraryAsset>& assets) {
    if (assets.isEmpty()) {
        return;
    }
    QSet<QString> folders;
    for (const LibraryAsset& asset : assets) {
        folders.insert(parentPath(asset.filePath));
    }
    folders.remove(QString());
    const QList<LibraryFolderNode> tree =
        LibraryFolderNode::insertingFolders(sortedFolderPaths(folders), std::move(unfoldedTree_));
    publishFolderTree(LibraryFolderNode::applyingAssetCounts(assets, tree));
    assetsStore_.setTotalLibraryAssetCount(assetsStore_.totalLibraryAssetCount() + assets.size());
}

void LibraryStore::removeAssetsFromFolderCounts(const QList<LibraryAsset>& assets) {
    if (assets.isEmpty()) {
        return;
    }
    QHash<QString, int> removedByFolder;
    for (const LibraryAsset& asset : assets) {
        if (const QString folder = parentPath(asset.filePath); !folder.isEmpty()) {
            ++removedByFolder[folder];
        }
    }
    QList<LibraryFolderNode> tree = std::move(unfoldedTree_);
    for (LibraryFolderNode& node : tree) {
        subtractAssetCounts(node, removedByFolder);
    }
    publishFolderTree(std::move(tree));
    assetsStore_.setTotalLibraryAssetCount(std::max<qint64>(assetsStore_.totalLibraryAssetCount() - assets.size(), 0));
}

} // namespace tavrin

#include "moc_LibraryStore.cpp"
