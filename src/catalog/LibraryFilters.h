#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>
#include <array>
#include <optional>

namespace tavrin {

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
};
size_t hashValue(const LibraryFolderNode& node) noexcept;

} // namespace tavrin
