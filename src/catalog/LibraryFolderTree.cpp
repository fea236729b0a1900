#include "catalog/LibraryFolderTree.h"

#include <QCollator>
#include <QDir>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

namespace tavrin {

namespace {

const QString kRoot = QStringLiteral("/");

// The parent of a path that is standardized already; the parent of "/" is "/".
QString standardParent(const QString& standardized) {
    const qsizetype slash = standardized.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? kRoot : standardized.left(slash);
}

QString lastComponent(const QString& standardized) {
    const qsizetype slash = standardized.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? standardized : standardized.mid(slash + 1);
}

// The name of a node below the top level: its last component, or the whole path for "/".
QString componentName(const QString& standardized) {
    const QString name = lastComponent(standardized);
    return name.isEmpty() ? standardized : name;
}

// Folder of a file path. Most catalog paths are already clean, so the standardisation runs only on
// the distinct folder texts, not on every asset.
QString rawFolderOf(const QString& filePath) {
    const qsizetype slash = filePath.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QString();
    }
    const QStringView last = QStringView(filePath).mid(slash + 1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..")) {
        return QString(); // not a simple "<folder>/<name>": standardise the whole path
    }
    return slash == 0 ? kRoot : filePath.left(slash);
}

// The path order's collator and the sort keys it made, one set per thread and locale. The
// library store rebuilds its tree after every imported batch: making a collator, or a key for the
// same paths again, would cost more than sorting the short lists of a tree.
class PathOrder {
public:
    static PathOrder& current() {
        thread_local PathOrder order;
        const QLocale locale;
        if (!order.collator_ || locale.name() != order.localeName_) {
            // The "C" locale collates by code point, without numeric runs; the neutral English
            // rules keep the natural order there too.
            order.collator_.emplace(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                                    : locale);
            order.collator_->setNumericMode(true);
            order.collator_->setCaseSensitivity(Qt::CaseInsensitive);
            order.localeName_ = locale.name();
            order.keys_.clear();
        }
        return order;
    }

    QCollatorSortKey sortKey(const QString& path) {
        auto found = keys_.constFind(path);
        if (found == keys_.cend()) {
            if (keys_.size() >= maximumKeys) {
                keys_.clear();
            }
            found = keys_.insert(path, collator_->sortKey(path));
        }
        return *found;
    }

private:
    static constexpr qsizetype maximumKeys = 200000;
    std::optional<QCollator> collator_;
    QString localeName_;
    QHash<QString, QCollatorSortKey> keys_;
};

} // namespace

// Distinct standardized folders of the assets, with the number of assets directly in each.
QHash<QString, int> directAssetCountsByFolder(const QList<LibraryAsset>& assets) {
    QHash<QString, int> rawCounts;
    QHash<QString, int> counts;
    for (const LibraryAsset& asset : assets) {
        const QString raw = rawFolderOf(asset.filePath);
        if (!raw.isEmpty()) {
            ++rawCounts[raw];
        } else if (const QString folder = parentPath(asset.filePath); !folder.isEmpty()) {
            ++counts[folder];
        }
    }
    for (auto it = rawCounts.cbegin(); it != rawCounts.cend(); ++it) {
        const QString folder = standardizedPath(it.key());
        if (!folder.isEmpty()) {
            counts[folder] += it.value();
        }
    }
    return counts;
}

namespace {

struct FolderInfo {
    bool isDirect = false;
    int directCount = 0;
    int assetCount = 0;
    bool isShown = false;
    QStringList children;
};

class TreeBuilder {
public:
    QHash<QString, FolderInfo> folders;

    LibraryFolderNode makeNode(const QString& path, bool isTopLevel) const {
        const FolderInfo& info = *folders.constFind(path);
        LibraryFolderNode node;
        node.path = path;
        node.name = LibraryFolderNode::displayName(path, isTopLevel);
        node.assetCount = info.assetCount;
        appendChildren(info, node.children);
        return node;
    }

private:
    // Shown children become nodes; hidden ones are skipped and their children lifted.
    void appendChildren(const FolderInfo& info, QList<LibraryFolderNode>& into) const {
        for (const QString& child : info.children) {
            const FolderInfo& childInfo = *folders.constFind(child);
            if (childInfo.isShown) {
                into.append(makeNode(child, false));
            } else {
                appendChildren(childInfo, into);
            }
        }
    }
};

void addCountsRecursively(LibraryFolderNode& node, const QHash<QString, int>& folderCounts) {
    // Only the folders at or below this node can count below it: the walk skips every branch that
    // holds none of them.
    QHash<QString, int> below;
    for (auto it = folderCounts.cbegin(); it != folderCounts.cend(); ++it) {
        if (liesAtOrBelow(it.key(), node.path)) {
            node.assetCount += it.value();
            below.insert(it.key(), it.value());
        }
    }
    if (below.isEmpty()) {
        return;
    }
    for (LibraryFolderNode& child : node.children) {
        addCountsRecursively(child, below);
    }
}

LibraryFolderNode newNode(const QString& path, const QString& name) {
    LibraryFolderNode node;
    node.path = path;
    node.name = name;
    return node;
}

// Moves every node lying strictly below `path` from `nodes` under `parent`.
void adoptNodesBelow(const QString& path, QList<LibraryFolderNode>& nodes, LibraryFolderNode& parent) {
    const QString standardized = standardizedPath(path);
    QList<LibraryFolderNode> remaining;
    for (LibraryFolderNode& node : nodes) {
        const QString nodePath = standardizedPath(node.path);
        if (nodePath != standardized && liesAtOrBelow(nodePath, standardized)) {
            // The adopted folders' assets lie below the new parent: its count holds them.
            parent.assetCount += node.assetCount;
            parent.children.append(std::move(node));
        } else {
            remaining.append(std::move(node));
        }
    }
    sortFolderNodes(parent.children);
    nodes = std::move(remaining);
}

void sortRecursively(QList<LibraryFolderNode>& nodes) {
    for (LibraryFolderNode& node : nodes) {
        sortRecursively(node.children);
    }
    sortFolderNodes(nodes);
}

// Chain folding: a single child with children of its own merges into this node's name.
void foldChain(LibraryFolderNode& node) {
    while (node.children.size() == 1 && !node.children.first().children.isEmpty()) {
        LibraryFolderNode only = std::move(node.children.first());
        node.name += QLatin1Char('/') + only.name;
        node.children = std::move(only.children);
    }
}

LibraryFolderNode insertingDescendant(const QString& path, const LibraryFolderNode& parent) {
    if (standardizedPath(parent.path) == standardizedPath(path)) {
        return parent;
    }
    LibraryFolderNode result = parent;
    for (LibraryFolderNode& child : result.children) {
        if (liesAtOrBelow(path, child.path)) {
            child = insertingDescendant(path, child);
            sortFolderNodes(result.children);
            return result;
        }
    }
    LibraryFolderNode node = newNode(path, componentName(standardizedPath(path)));
    adoptNodesBelow(path, result.children, node);
    result.children.append(std::move(node));
    sortFolderNodes(result.children);
    return result;
}

} // namespace

QString standardizedPath(const QString& path) {
    if (path.isEmpty()) {
        return QString();
    }
    const QString absolute = path.startsWith(QLatin1Char('/')) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    // Most paths are already standard; only the others pay for the component walk.
    if (!absolute.contains(QLatin1String("//")) && !absolute.contains(QLatin1String("/.")) &&
        (absolute.size() == 1 || !absolute.endsWith(QLatin1Char('/')))) {
        return absolute;
    }
    QStringList components;
    for (const QString& component : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (component == QLatin1String(".")) {
            continue;
        }
        if (component == QLatin1String("..")) {
            if (!components.isEmpty()) {
                components.removeLast(); // ".." at "/" stays at "/"
            }
            continue;
        }
        components.append(component);
    }
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

QString parentPath(const QString& path) {
    const QString standardized = standardizedPath(path);
    if (standardized.isEmpty() || standardized == kRoot) {
        return standardized;
    }
    const qsizetype slash = standardized.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? kRoot : standardized.left(slash);
}

bool liesAtOrBelow(const QString& path, const QString& folder) {
    const QString p = standardizedPath(path);
    const QString f = standardizedPath(folder);
    if (p.isEmpty() || f.isEmpty()) {
        return false;
    }
    if (p == f) {
        return true;
    }
    // "/" holds every absolute path.
    const QString prefix = f == kRoot ? f : f + QLatin1Char('/');
    return p.startsWith(prefix);
}

void sortFolderPaths(QStringList& paths) {
    if (paths.size() < 2) {
        return;
    }
    // One key per path instead of a full comparison per step: large sets sort many times faster.
    PathOrder& order = PathOrder::current();
    std::vector<std::pair<QCollatorSortKey, QString>> keyed;
    keyed.reserve(paths.size());
    for (QString& path : paths) {
        keyed.emplace_back(order.sortKey(path), std::move(path));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    for (qsizetype i = 0; i < paths.size(); ++i) {
        paths[i] = std::move(keyed[static_cast<size_t>(i)].second);
    }
}

void sortFolderNodes(QList<LibraryFolderNode>& nodes) {
    if (nodes.size() < 2) {
        return;
    }
    PathOrder& pathOrder = PathOrder::current();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(nodes.size());
    for (const LibraryFolderNode& node : nodes) {
        keys.push_back(pathOrder.sortKey(node.path));
    }
    std::vector<qsizetype> order(nodes.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a].compare(keys[b]) < 0; });
    QList<LibraryFolderNode> sorted;
    sorted.reserve(nodes.size());
    for (const qsizetype index : order) {
        sorted.append(std::move(nodes[index]));
    }
    nodes = std::move(sorted);
}

QString LibraryFolderNode::abbreviatedPath(const QString& path) {
    QStringList components = standardizedPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (components.isEmpty()) {
        return path;
    }
    if (components.size() <= 3) {
        return components.join(QLatin1Char('/'));
    }
    return QStringLiteral("/%1/%2/\u2026/%3").arg(components[0], components[1], components.last());
}

QString LibraryFolderNode::displayName(const QString& path, bool isTopLevel) {
    return isTopLevel ? abbreviatedPath(path) : componentName(standardizedPath(path));
}

QList<LibraryFolderNode> LibraryFolderNode::buildTree(const QList<LibraryAsset>& assets,
                                                      const QSet<QString>& importRoots) {
    return sortedTree(buildUnfoldedTree(assets, importRoots));
}

QList<LibraryFolderNode> LibraryFolderNode::buildUnfoldedTree(const QList<LibraryAsset>& assets,
                                                              const QSet<QString>& importRoots) {
    QSet<QString> roots;
    for (const QString& root : importRoots) {
        if (const QString folder = standardizedPath(root); !folder.isEmpty()) {
            roots.insert(folder);
        }
    }
    return unfoldedFolderTree(directAssetCountsByFolder(assets), roots);
}

QList<LibraryFolderNode> unfoldedFolderTree(const QHash<QString, int>& directCounts, const QSet<QString>& furtherFolders) {
    QHash<QString, int> assetFolders;
    QSet<QString> direct;
    for (auto it = directCounts.cbegin(); it != directCounts.cend(); ++it) {
        if (it.value() > 0 && !it.key().isEmpty()) {
            assetFolders.insert(it.key(), it.value());
            direct.insert(it.key());
        }
    }
    for (const QString& folder : furtherFolders) {
        if (!folder.isEmpty()) {
            direct.insert(folder); // they add folders; they never remove any
        }
    }
    if (direct.isEmpty()) {
        return {};
    }

    // Every direct folder and its ancestors up to "/", with their children and counts.
    TreeBuilder builder;
    QHash<QString, FolderInfo>& folders = builder.folders;
    for (const QString& folder : direct) {
        folders[folder].isDirect = true;
    }
    const auto walkUp = [&](const QString& start, const std::function<void(const QString&)>& visit) {
        QString current = start;
        for (;;) {
            visit(current);
            const QString parent = standardParent(current);
            if (parent == current) {
                return;
            }
            current = parent;
        }
    };
    // One walk per direct folder adds it, and the assets in it, to every folder on its way up.
    for (const QString& folder : direct) {
        const int assets = assetFolders.value(folder);
        walkUp(folder, [&](const QString& f) {
            FolderInfo& info = folders[f];
            ++info.directCount;
            info.assetCount += assets;
        });
    }
    // Every parent is already in the table, so these lookups never insert.
    const QStringList all = folders.keys();
    for (const QString& folder : all) {
        if (folder != kRoot) {
            folders.find(standardParent(folder))->children.append(folder);
        }
    }

    // A folder is shown when it is direct, has a direct child, or joins two branches; "/" never.
    for (const QString& folder : all) {
        FolderInfo& info = *folders.find(folder);
        if (folder == kRoot) {
            continue;
        }
        bool hasDirectChild = false;
        for (const QString& child : info.children) {
            hasDirectChild = hasDirectChild || folders.constFind(child)->isDirect;
        }
        info.isShown = info.isDirect || hasDirectChild || info.children.size() >= 2;
        sortFolderPaths(info.children); // path order, once for the whole build
    }

    QStringList topLevel;
    for (const QString& folder : all) {
        if (!folders.constFind(folder)->isShown) {
            continue;
        }
        bool hasShownAncestor = false;
        for (QString current = standardParent(folder);; current = standardParent(current)) {
            if (folders.constFind(current)->isShown) {
                hasShownAncestor = true;
                break;
            }
            if (current == kRoot) {
                break;
            }
        }
        if (!hasShownAncestor) {
            topLevel.append(folder);
        }
    }
    sortFolderPaths(topLevel);

    QList<LibraryFolderNode> nodes;
    nodes.reserve(topLevel.size());
    for (const QString& folder : topLevel) {
        nodes.append(builder.makeNode(folder, true));
    }
    // Lifted children are appended branch by branch; every list is sorted once at the end.
    sortRecursively(nodes);
    return nodes;
}

LibraryFolderNode LibraryFolderNode::sortedRecursively(const LibraryFolderNode& node) {
    LibraryFolderNode result = node;
    for (LibraryFolderNode& child : result.children) {
        child = sortedRecursively(child);
    }
    sortFolderNodes(result.children);
    foldChain(result);
    return result;
}

QList<LibraryFolderNode> LibraryFolderNode::sortedTree(const QList<LibraryFolderNode>& nodes) {
    QList<LibraryFolderNode> result;
    result.reserve(nodes.size());
    for (const LibraryFolderNode& node : nodes) {
        result.append(sortedRecursively(node));
    }
    sortFolderNodes(result);
    return result;
}

QList<LibraryFolderNode> LibraryFolderNode::insertingFolder(const QString& path, const QList<LibraryFolderNode>& nodes) {
    const QString standardized = standardizedPath(path);
    if (nodes.isEmpty()) {
        return {newNode(path, abbreviatedPath(standardized))};
    }
    QList<LibraryFolderNode> result = nodes;
    for (LibraryFolderNode& node : result) {
        if (liesAtOrBelow(path, node.path)) {
            node = insertingDescendant(path, node);
            sortFolderNodes(result);
            return result;
        }
    }
    LibraryFolderNode node = newNode(path, componentName(standardized));
    adoptNodesBelow(path, result, node);
    result.append(std::move(node));
    sortFolderNodes(result);
    return result;
}

QHash<QString, int> directAssetCounts(const QList<LibraryFolderNode>& unfoldedTree) {
    // Every asset below a node lies in a folder that has a node of its own (the skipped folders
    // hold none), so what the children do not count lies in the node's folder itself.
    QHash<QString, int> counts;
    std::function<void(const QList<LibraryFolderNode>&)> walk = [&](const QList<LibraryFolderNode>& nodes) {
        for (const LibraryFolderNode& node : nodes) {
            int direct = node.assetCount;
            for (const LibraryFolderNode& child : node.children) {
                direct -= child.assetCount;
            }
            if (direct > 0) {
                counts[standardizedPath(node.path)] += direct;
            }
            walk(node.children);
        }
    };
    walk(unfoldedTree);
    return counts;
}

QList<LibraryFolderNode> browsingFolderTree(const QList<LibraryFolderNode>& unfoldedTree) {
    QList<LibraryFolderNode> result = unfoldedTree;
    for (LibraryFolderNode& node : result) {
        node.children = browsingFolderTree(node.children);
        bool outerFoldersEmpty = true;
        while (node.children.size() == 1 && !node.children.first().children.isEmpty()) {
            LibraryFolderNode only = std::move(node.children.first());
            node.name += QLatin1Char('/') + only.name;
            // The photos the row counts all lie in the inner folder: the row stands for it.
            outerFoldersEmpty = outerFoldersEmpty && node.assetCount == only.assetCount;
            if (outerFoldersEmpty) {
                node.path = only.path;
            }
            node.children = std::move(only.children);
        }
    }
    return result;
}

QList<LibraryFolderNode> LibraryFolderNode::applyingAssetCounts(const QList<LibraryAsset>& assets,
                                                                const QList<LibraryFolderNode>& nodes) {
    if (assets.isEmpty()) {
        return nodes;
    }
    const QHash<QString, int> folderCounts = directAssetCountsByFolder(assets);
    QList<LibraryFolderNode> result = nodes;
    for (LibraryFolderNode& node : result) {
        addCountsRecursively(node, folderCounts);
    }
    return result;
}

} // namespace tavrin
