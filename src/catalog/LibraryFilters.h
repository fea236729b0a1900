#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <array>
#include <optional>

namespace tavrin {

struct LibraryAsset;

// The structured filters of a search. Numeric bounds stay the text the user typed.
struct LibraryFilters {
    bool onlyPicked = false;
    bool onlyRejected = false;
    bool tagged = false;
    std::optional<int> minimumRating;
    std::optional<int> maximumRating;
    QString fileName;
    QString fileFormat;
    QString minFileSizeMB;
    QString maxFileSizeMB;
    QString minWidth;
    QString minHeight;
    QString cameraMake;
    QString cameraModel;
    QString lens;
    QString iso;
    QString aperture;
    QString shutterSpeed;
    QString focalLength;
    QString tagText;
    QString folderPath;

    bool operator==(const LibraryFilters& other) const = default;

    // Whether anything but the folder narrows the search (blank texts do not count).
    bool hasActiveFilters() const;

    QJsonObject toJson() const;
    // Lenient: every key may be missing or null; a present key of the wrong type fails.
    static LibraryFilters fromJson(const QJsonObject& object);
};
size_t hashValue(const LibraryFilters& filters) noexcept;

enum class LibrarySortOption {
    captureDateDescending,
    captureDateAscending,
    fileNameAscending,
    fileNameDescending,
    ratingDescending,
    ratingAscending,
};

inline constexpr std::array<LibrarySortOption, 6> kAllLibrarySortOptions{
    LibrarySortOption::captureDateDescending, LibrarySortOption::captureDateAscending,
    LibrarySortOption::fileNameAscending,     LibrarySortOption::fileNameDescending,
    LibrarySortOption::ratingDescending,      LibrarySortOption::ratingAscending,
};
QString rawValue(LibrarySortOption option);
QString title(LibrarySortOption option);
std::optional<LibrarySortOption> librarySortOptionFromRaw(const QString& raw);
size_t hashValue(LibrarySortOption option) noexcept;

struct LibrarySearchState {
    QString query;
    LibraryFilters filters;
    LibrarySortOption sortOption = LibrarySortOption::captureDateDescending;

    bool operator==(const LibrarySearchState& other) const = default;

    QJsonObject toJson() const;
    static LibrarySearchState fromJson(const QJsonObject& object);
};
size_t hashValue(const LibrarySearchState& state) noexcept;

// A named saved search; it keeps no sort order.
struct LibraryFilterPreset {
    QUuid id;
    QString name;
    QString query;
    LibraryFilters filters;

    bool operator==(const LibraryFilterPreset& other) const = default;

    QJsonObject toJson() const;
    static LibraryFilterPreset fromJson(const QJsonObject& object);
};
size_t hashValue(const LibraryFilterPreset& preset) noexcept;

// One folder of the sidebar tree; `assetCount` includes every folder below it.
struct LibraryFolderNode {
    QString path;
    QString name;
    int assetCount = 0;
    QList<LibraryFolderNode> children;

    // Written out: QList's own comparison cannot see through the recursive element type.
    bool operator==(const LibraryFolderNode& other) const;

    // Building the sidebar's folder trees (LibraryFolderTree.cpp). Every function is pure: it keeps
    // no state, never fails and may run on any thread. Every tree it returns is sorted at every
    // level in path order (case-insensitive, digit runs compared as numbers) and chain-folded: no
    // node has exactly one child that itself has children.

    // The complete tree of the assets' folders and the import roots. A folder gets a node when it
    // holds assets or is a root, has such a folder as a child, or joins two or more branches; every
    // other folder is skipped and its children hang under the nearest node above.
    static QList<LibraryFolderNode> buildTree(const QList<LibraryAsset>& assets, const QSet<QString>& importRoots);
    // The same tree before chain folding: sorted, with a node for every shown folder.
    static QList<LibraryFolderNode> buildUnfoldedTree(const QList<LibraryAsset>& assets,
                                                      const QSet<QString>& importRoots);
    // Adds one folder to a tree while an import runs (no intermediate folders); callers pass the
    // result through `sortedTree`. Inserting a folder that is already there changes nothing. A new
    // folder's count is 0, or the sum of the counts of the nodes it adopts as its children.
    static QList<LibraryFolderNode> insertingFolder(const QString& path, const QList<LibraryFolderNode>& nodes);
    static QList<LibraryFolderNode> sortedTree(const QList<LibraryFolderNode>& nodes);
    static LibraryFolderNode sortedRecursively(const LibraryFolderNode& node);
    // Adds each asset to the count of every node whose folder holds it, directly or below.
    static QList<LibraryFolderNode> applyingAssetCounts(const QList<LibraryAsset>& assets,
                                                        const QList<LibraryFolderNode>& nodes);
    // A top-level node shows its abbreviated path, any other node its last path component.
    static QString displayName(const QString& path, bool isTopLevel);
    // Up to three components joined without the leading "/" ("Volumes/Card"); longer paths keep the
    // first two and the last ("/Volumes/Card/…/Day").
    static QString abbreviatedPath(const QString& path);
};
size_t hashValue(const LibraryFolderNode& node) noexcept;

} // namespace tavrin
