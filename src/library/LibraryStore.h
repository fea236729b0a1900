#pragma once

#include "catalog/LibraryAsset.h"
#include "catalog/LibraryFilters.h"
#include "import/ImportService.h"
#include "library/LibraryServices.h"
#include "library/StartupCacheIntegrityReport.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

namespace tavrin {

class AssetsStore;
class StartupCacheIntegrityCheck;

// The state behind the sidebar's folder tree: the tree of folders holding catalogued photos (and
// of folders being imported), the folders the user has opened, and the folders whose import is
// running. Nothing here is persisted; every launch starts with all three empty.
//
// The import store rebuilds the tree from the catalog (folder reload) and grows it while an import
// runs through the insertion operations below. Every operation is synchronous, on the main thread,
// and publishes the tree at most once; every assignment notifies, also of an equal value.
//
// The store keeps the catalog by folder (how many photos lie directly in each folder), the
// running imports' roots and the folders they found, and publishes the tree a complete build
// makes of them: the same tree whatever the order of the imports, and the same after a restart
// as before it. While an import runs, its root and the folders found below it show even without
// photos; once it has ended only folders with photos (and where they branch) remain.
//
// The published tree is chain-folded (a folder whose only sub-folder has sub-folders shows as one
// node, "Card/DCIM"); a folded row stands for the deepest folder of its chain that holds all of
// its photos, so choosing it shows them (see `browsingFolderTree`).
//
// The start-up cache integrity check and its repair also live in this store: a child
// `StartupCacheIntegrityCheck` does the work, over the services (catalog, import service, cache
// regenerator, preview cache, background pool, full-definition service), this store's callbacks and the assets store's
// reload; its four published fields and its operations are forwarded here under the same names.
class LibraryStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<tavrin::LibraryFolderNode> folderTree READ folderTree NOTIFY folderTreeChanged)
    Q_PROPERTY(QSet<QString> expandedFolderPaths READ expandedFolderPaths WRITE setExpandedFolderPaths NOTIFY
                   expandedFolderPathsChanged)
    Q_PROPERTY(QSet<QString> importRootPaths READ importRootPaths WRITE setImportRootPaths NOTIFY importRootPathsChanged)
    Q_PROPERTY(bool showingStartupIntegrityAlert READ showingStartupIntegrityAlert WRITE
                   setShowingStartupIntegrityAlert NOTIFY showingStartupIntegrityAlertChanged)
    Q_PROPERTY(QString startupIntegrityMessage READ startupIntegrityMessage NOTIFY startupIntegrityMessageChanged)
    Q_PROPERTY(std::optional<tavrin::StartupCacheIntegrityReport> startupIntegrityReport READ startupIntegrityReport
                   NOTIFY startupIntegrityReportChanged)
    Q_PROPERTY(bool didRunStartupIntegrityCheck READ didRunStartupIntegrityCheck NOTIFY
                   didRunStartupIntegrityCheckChanged)

public:
    // Awaited after a cache repair: rebuilds the folder tree (the import store's folder reload).
    using ReloadImportedFoldersSink = std::function<QFuture<void>()>;
    // Called after cached files were rewritten, so the preview stores reload their images.
    using PreviewRefreshSink = std::function<void()>;
    // An asset's full-definition file starts (true) or stops (false) being rewritten by the cache
    // repair; the composition root points it at the review preview store's in-progress set.
    using FullDefinitionGenerationSink = std::function<void(const QUuid&, bool)>;

    // Holds the assets store weakly; raises its total count as imported batches arrive.
    LibraryStore(LibraryServices services, AssetsStore& assetsStore, QObject* parent = nullptr);
    ~LibraryStore() override;

    // Callbacks set by the composition root; the defaults do nothing.
    void setStatusMessageSink(StatusMessageSink sink);
    void setPreviewRefreshSink(PreviewRefreshSink sink);
    void setReloadImportedFoldersSink(ReloadImportedFoldersSink sink);
    void setFullDefinitionGenerationSink(FullDefinitionGenerationSink sink);

    const LibraryServices& services() const { return services_; }

    // The top-level nodes of the folded tree.
    const QList<LibraryFolderNode>& folderTree() const { return folderTree_; }
    // Replaces what the store knows of the catalog with the folders and counts of an unfolded
    // complete tree (`LibraryFolderNode::buildUnfoldedTree`, or empty); the folders found by the
    // running imports are forgotten, their roots stay.
    void replaceFolderTree(const QList<LibraryFolderNode>& unfoldedTree);
    // Node paths as the sidebar passes them.
    const QSet<QString>& expandedFolderPaths() const { return expandedFolderPaths_; }
    void setExpandedFolderPaths(const QSet<QString>& paths);
    // The chosen folders of the running imports, as the import store passed them (not standardized).
    // A change republishes the tree; a root leaving takes the folders found below it along. A
    // root's ancestors need no insertion of their own: the build shows them where the complete
    // tree does (holding the root, or where branches meet).
    const QSet<QString>& importRootPaths() const { return importRootPaths_; }
    void setImportRootPaths(const QSet<QString>& paths);
    void insertImportRootPath(const QString& path);
    void removeImportRootPath(const QString& path);

    // Opens (`expanded`) or closes a node; publishes on every call.
    void setFolderExpanded(const QString& path, bool expanded);

    // A folder of a running import (its standardized path): it shows, without photos, while an
    // import whose root holds it runs; one that no running import holds is not kept. An empty
    // path publishes nothing.
    void insertFolderIntoTree(const QString& path);
    // The same for every folder of the set; an empty set publishes nothing.
    void insertFoldersIntoTree(const QSet<QString>& folderPaths);
    // The folders of newly catalogued assets join the tree, their counts grow by the assets, and
    // the assets store's total count grows by their number. Pass only assets that are new to the
    // catalog: the counts are added, never recounted. An empty list changes nothing.
    void mergeBatchIntoFolderTree(const QList<LibraryAsset>& assets);
    // The reverse of the counting above, for assets removed again: their folders' counts and the
    // total count shrink by them (never below 0). Nodes stay. An empty list changes nothing.
    void removeAssetsFromFolderCounts(const QList<LibraryAsset>& assets);

    // The start-up cache check (see StartupCacheIntegrityCheck for the behaviour).
    bool showingStartupIntegrityAlert() const;
    // The root view lowers it when the alert is dismissed.
    void setShowingStartupIntegrityAlert(bool showing);
    const QString& startupIntegrityMessage() const;
    const std::optional<StartupCacheIntegrityReport>& startupIntegrityReport() const;
    bool didRunStartupIntegrityCheck() const;
    // Once per launch, from the launch work; later calls do nothing. Finishes once published.
    QFuture<void> runStartupIntegrityCheckIfNeeded();
    // The alert's "Repair now"; finishes once the failure text or "Cache repair completed" is out.
    QFuture<void> beginStartupIntegrityRepair();
    QFuture<QList<ImportProblem>> repairStartupIntegrityCaches(const StartupCacheIntegrityReport& report);

    // Fewest path components first, ties in path order (so parents come before children).
    static QStringList sortedFolderPaths(const QSet<QString>& paths);

signals:
    void folderTreeChanged();
    void expandedFolderPathsChanged();
    void importRootPathsChanged();
    void showingStartupIntegrityAlertChanged();
    void startupIntegrityMessageChanged();
    void startupIntegrityReportChanged();
    void didRunStartupIntegrityCheckChanged();

private:
    LibraryServices services_;
    // Builds the tree of what the store knows and publishes it; with count changes (folder →
    // change in the photos directly in it) that leave the tree's shape as it is, only the counts
    // of the published tree change.
    void publishFolderTree(const std::optional<QHash<QString, int>>& countChanges = std::nullopt);

    AssetsStore& assetsStore_;
    // Standardized folder → photos directly in it.
    QHash<QString, int> folderAssetCounts_;
    // Standardized folders found by the running imports.
    QSet<QString> importFolders_;
    QList<LibraryFolderNode> folderTree_;
    QSet<QString> expandedFolderPaths_;
    QSet<QString> importRootPaths_;
    StatusMessageSink statusMessageSink_;
    PreviewRefreshSink previewRefreshSink_;
    ReloadImportedFoldersSink reloadImportedFoldersSink_;
    FullDefinitionGenerationSink fullDefinitionGenerationSink_;
    StartupCacheIntegrityCheck* startupIntegrityCheck_ = nullptr;
};

} // namespace tavrin
