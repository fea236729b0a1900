/*
 * Serialises search filters, sort options, search states, saved presets and folder-tree nodes to
 * JSON, and supplies their hashes and folder-node equality. The fifteen filter texts go through
 * one table of key and member-pointer pairs, which drives writing, reading and hashing in the same
 * order. A separate list of fourteen of those texts decides whether any filter is active. Filter
 * decoding treats each missing key as its default, while a search state rejects a sort-option text
 * that no enumerator produces.
 */
#include "catalog/LibraryFilters.h"

#include "core/Hashing.h"
#include "core/Identifiers.h"
#include "core/Json.h"

#include <algorithm>
#include <limits>

namespace tavrin {

namespace {

// A missing rating stays nullopt. A present one must fit in int, so 2147483648 throws a
// DecodingError naming the key instead of wrapping.
std::optional<int> optionalRating(const QJsonObject& o, const QString& key) {
    const std::optional<qint64> v = json::optionalInt(o, key);
    if (!v) {
        return std::nullopt;
    }
    if (*v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max()) {
        throw DecodingError(QStringLiteral("Value out of range for \"%1\"").arg(key));
    }
    return static_cast<int>(*v);
}

// The fourteen texts that count as active filters, in the order they are tested.
std::array<const QString*, 14> activeTexts(const LibraryFilters& f) {
    // folderPath is left out, so a folder selection alone never makes hasActiveFilters true.
    return {&f.fileName, &f.fileFormat, &f.minFileSizeMB, &f.maxFileSizeMB, &f.minWidth,     &f.minHeight,   &f.cameraMake,
            &f.cameraModel, &f.lens,    &f.iso,           &f.aperture,      &f.shutterSpeed, &f.focalLength, &f.tagText};
}

// Pairs a JSON key with the LibraryFilters member it holds, so one loop can read, write or hash
// every text field.
struct TextField {
    const char* key;
    QString LibraryFilters::*member;
};

// All fifteen text fields, including folderPath, in the order toJson writes, fromJson reads and
// hashValue combines them. A new text member must be added here, and also to activeTexts if it
// should count as an active filter.
constexpr std::array<TextField, 15> kTextFields{{
    {"fileName", &LibraryFilters::fileName},
    {"fileFormat", &LibraryFilters::fileFormat},
    {"minFileSizeMB", &LibraryFilters::minFileSizeMB},
    {"maxFileSizeMB", &LibraryFilters::maxFileSizeMB},
    {"minWidth", &LibraryFilters::minWidth},
    {"minHeight", &LibraryFilters::minHeight},
    {"cameraMake", &LibraryFilters::cameraMake},
    {"cameraModel", &LibraryFilters::cameraModel},
    {"lens", &LibraryFilters::lens},
    {"iso", &LibraryFilters::iso},
    {"aperture", &LibraryFilters::aperture},
    {"shutterSpeed", &LibraryFilters::shutterSpeed},
    {"focalLength", &LibraryFilters::focalLength},
    {"tagText", &LibraryFilters::tagText},
    {"folderPath", &LibraryFilters::folderPath},
}};

} // namespace

bool LibraryFilters::hasActiveFilters() const {
    // A rating bound counts once it is set, even to 0, because the optional's presence is tested,
    // not its value.
    if (onlyPicked || onlyRejected || tagged || minimumRating || maximumRating) {
        return true;
    }
    for (const QString* text : activeTexts(*this)) {
        // Texts are trimmed first, so a field holding only spaces does not count as active.
        if (!text->trimmed().isEmpty()) {
            return true;
        }
    }
    return false;
}

QJsonObject LibraryFilters::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("onlyPicked"), onlyPicked);
    o.insert(QStringLiteral("onlyRejected"), onlyRejected);
    o.insert(QStringLiteral("tagged"), tagged);
    // Rating bounds are omitted when unset; fromJson turns the missing key back into nullopt.
    if (minimumRating) {
        o.insert(QStringLiteral("minimumRating"), *minimumRating);
    }
    if (maximumRating) {
        o.insert(QStringLiteral("maximumRating"), *maximumRating);
    }
    // Every text is written even when empty, so the object always carries all fifteen text keys.
    for (const TextField& field : kTextFields) {
        o.insert(QLatin1String(field.key), this->*field.member);
    }
    return o;
}

LibraryFilters LibraryFilters::fromJson(const QJsonObject& o) {
    LibraryFilters f;
    // Missing booleans default to false and missing texts to an empty string, so a partial object
    // decodes with defaults for its absent keys.
    f.onlyPicked = json::optionalBool(o, QStringLiteral("onlyPicked")).value_or(false);
    f.onlyRejected = json::optionalBool(o, QStringLiteral("onlyRejected")).value_or(false);
    f.tagged = json::optionalBool(o, QStringLiteral("tagged")).value_or(false);
    f.minimumRating = optionalRating(o, QStringLiteral("minimumRating"));
    f.maximumRating = optionalRating(o, QStringLiteral("maximumRating"));
    for (const TextField& field : kTextFields) {
        f.*field.member = json::optionalString(o, QLatin1String(field.key)).value_or(QString());
    }
    return f;
}

size_t hashValue(const LibraryFilters& f) noexcept {
    // Starts from the flags and rating bounds, then combines each text in table order. Together
    // these cover all twenty fields the defaulted equality compares.
    size_t seed = hashFields(f.onlyPicked, f.onlyRejected, f.tagged, f.minimumRating, f.maximumRating);
    for (const TextField& field : kTextFields) {
        seed = hashCombine(seed, hashValue(f.*field.member));
    }
    return seed;
}

QString rawValue(LibrarySortOption option) {
    switch (option) {
    case LibrarySortOption::captureDateDescending: return QStringLiteral("capture_date_desc");
    case LibrarySortOption::captureDateAscending: return QStringLiteral("capture_date_asc");
    case LibrarySortOption::fileNameAscending: return QStringLiteral("file_name_asc");
    case LibrarySortOption::fileNameDescending: return QStringLiteral("file_name_desc");
    case LibrarySortOption::ratingDescending: return QStringLiteral("rating_desc");
    case LibrarySortOption::ratingAscending: return QStringLiteral("rating_asc");
    }
    return {};
}

QString title(LibrarySortOption option) {
    switch (option) {
    case LibrarySortOption::captureDateDescending: return QStringLiteral("Capture Date (Newest)");
    case LibrarySortOption::captureDateAscending: return QStringLiteral("Capture Date (Oldest)");
    case LibrarySortOption::fileNameAscending: return QStringLiteral("File Name (A-Z)");
    case LibrarySortOption::fileNameDescending: return QStringLiteral("File Name (Z-A)");
    case LibrarySortOption::ratingDescending: return QStringLiteral("Rating (High-Low)");
    case LibrarySortOption::ratingAscending: return QStringLiteral("Rating (Low-High)");
    }
    return {};
}

// A linear scan over all six options; any other text gives nullopt.
std::optional<LibrarySortOption> librarySortOptionFromRaw(const QString& raw) {
    for (LibrarySortOption option : kAllLibrarySortOptions) {
        if (rawValue(option) == raw) {
            return option;
        }
    }
    return std::nullopt;
}

// Hashes the raw text, like the other enum hashes.
size_t hashValue(LibrarySortOption option) noexcept { return qHash(rawValue(option)); }

QJsonObject LibrarySearchState::toJson() const {
    return QJsonObject{{QStringLiteral("query"), query},
                       {QStringLiteral("filters"), filters.toJson()},
                       {QStringLiteral("sortOption"), rawValue(sortOption)}};
}

LibrarySearchState LibrarySearchState::fromJson(const QJsonObject& o) {
    LibrarySearchState s;
    s.query = json::requireString(o, QStringLiteral("query"));
    s.filters = LibraryFilters::fromJson(json::requireObject(o, QStringLiteral("filters")));
    const QString raw = json::requireString(o, QStringLiteral("sortOption"));
    const auto option = librarySortOptionFromRaw(raw);
    // An unknown sort text throws a DecodingError quoting it; it does not fall back to
    // captureDateDescending.
    if (!option) {
        throw DecodingError(QStringLiteral("Unknown sort option \"%1\"").arg(raw));
    }
    s.sortOption = *option;
    return s;
}

size_t hashValue(const LibrarySearchState& s) noexcept { return hashFields(s.query, s.filters, s.sortOption); }

// Only the identifier, name, query and filters are written, because a preset carries no sort
// option.
QJsonObject LibraryFilterPreset::toJson() const {
    return QJsonObject{{QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("query"), query},
                       {QStringLiteral("filters"), filters.toJson()}};
}

LibraryFilterPreset LibraryFilterPreset::fromJson(const QJsonObject& o) {
    LibraryFilterPreset p;
    p.id = json::requireUuid(o, QStringLiteral("id"));
    p.name = json::requireString(o, QStringLiteral("name"));
    p.query = json::requireString(o, QStringLiteral("query"));
    p.filters = LibraryFilters::fromJson(json::requireObject(o, QStringLiteral("filters")));
    return p;
}

size_t hashValue(const LibraryFilterPreset& p) noexcept { return hashFields(p.id, p.name, p.query, p.filters); }

// Compares path, name and count, then the child lists element by element. The four-iterator
// std::equal also returns false when the lists differ in length, and it recurses through this
// operator for each child.
bool LibraryFolderNode::operator==(const LibraryFolderNode& other) const {
    return path == other.path && name == other.name && assetCount == other.assetCount &&
           std::equal(children.begin(), children.end(), other.children.begin(), other.children.end());
}

// Includes the children, so the hash depends on the whole subtree below the node.
size_t hashValue(const LibraryFolderNode& n) noexcept {
    return hashFields(n.path, n.name, n.assetCount, n.children);
}

} // namespace tavrin
