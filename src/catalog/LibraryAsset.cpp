/*
 * Converts the catalog's asset records and AI analysis results to and from JSON objects, turns
 * enums into their stored text and display titles, and gives each type a hash that matches its
 * equality. Optional fields are written only when they hold a value and read back as optional, so
 * a round trip keeps absent values absent. Enum values travel as their raw text and are parsed
 * back by scanning every enumerator, so text that no enumerator produces fails decoding with a
 * DecodingError. Enum hashes are taken over the raw text, and each composite hash covers the same
 * fields its equality operator compares.
 */
#include "catalog/LibraryAsset.h"

#include "core/Dates.h"
#include "core/Hashing.h"
#include "core/Identifiers.h"
#include "core/Json.h"

#include <QJsonArray>

namespace tavrin {

namespace {

// Returns the first enumerator in `all` whose raw text equals `raw`, or nullopt, by a linear scan.
// For example, "in_progress" matches AIAnalysisState::inProgress, while the enumerator name
// "notAnalyzed" matches nothing because its raw text is "unclassified".
template <typename E, size_t N>
std::optional<E> fromRaw(const QString& raw, const std::array<E, N>& all) {
    for (E value : all) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

// Every AIAnalysisState in declaration order. fromRaw scans only this list, so an enumerator
// missing from it could be written but never parsed back.
constexpr std::array<AIAnalysisState, 3> kAllAIAnalysisStates{AIAnalysisState::notAnalyzed, AIAnalysisState::inProgress,
                                                               AIAnalysisState::analyzed};

// Reads the string at `key` and parses it with `parse`. Text that no enumerator produces throws a
// DecodingError naming both: "done" for "aiAnalysisState" gives: Unknown value "done" for
// "aiAnalysisState".
template <typename E>
E decodeEnum(const QJsonObject& object, const QString& key, std::optional<E> (*parse)(const QString&)) {
    const QString raw = json::requireString(object, key);
    const std::optional<E> value = parse(raw);
    if (!value) {
        throw DecodingError(QStringLiteral("Unknown value \"%1\" for \"%2\"").arg(raw, key));
    }
    return *value;
}

} // namespace

// The stored text differs from the enumerator names: notAnalyzed is written as "unclassified" and
// analyzed as "classified". aiAnalysisStateFromRaw accepts only these texts.
QString rawValue(AIAnalysisState state) {
    switch (state) {
    case AIAnalysisState::notAnalyzed: return QStringLiteral("unclassified");
    case AIAnalysisState::inProgress: return QStringLiteral("in_progress");
    case AIAnalysisState::analyzed: return QStringLiteral("classified");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

QString title(AIAnalysisState state) {
    switch (state) {
    case AIAnalysisState::notAnalyzed: return QStringLiteral("Not analyzed");
    case AIAnalysisState::inProgress: return QStringLiteral("Analyzing");
    case AIAnalysisState::analyzed: return QStringLiteral("Analyzed");
    }
    return {};
}

std::optional<AIAnalysisState> aiAnalysisStateFromRaw(const QString& raw) { return fromRaw(raw, kAllAIAnalysisStates); }
// Hashes the raw text rather than the underlying integer, so the hash follows the stored form.
size_t hashValue(AIAnalysisState state) noexcept { return qHash(rawValue(state)); }

QString rawValue(ChannelPreviewState state) {
    // A two-way choice: any value other than preview is written as "full_definition".
    return state == ChannelPreviewState::preview ? QStringLiteral("preview") : QStringLiteral("full_definition");
}
QString title(ChannelPreviewState state) {
    return state == ChannelPreviewState::preview ? QStringLiteral("Preview") : QStringLiteral("Full Definition");
}
std::optional<ChannelPreviewState> channelPreviewStateFromRaw(const QString& raw) {
    return fromRaw(raw, kAllChannelPreviewStates);
}
size_t hashValue(ChannelPreviewState state) noexcept { return qHash(rawValue(state)); }

// AIAnalysisTag

QJsonObject AIAnalysisTag::toJson() const {
    return QJsonObject{{QStringLiteral("label"), label}, {QStringLiteral("score"), score}};
}

AIAnalysisTag AIAnalysisTag::fromJson(const QJsonObject& object) {
    // A tag is decoded from exactly two keys, its label and its score.
    return AIAnalysisTag{json::requireString(object, QStringLiteral("label")),
                         json::requireDouble(object, QStringLiteral("score"))};
}

// Hashes both fields, matching the defaulted equality, which compares label and score.
size_t hashValue(const AIAnalysisTag& tag) noexcept { return hashFields(tag.label, tag.score); }

// Keeps the list order, so the first tags stay first when read back; aiAnalysisSummaryText relies
// on that order.
QJsonArray aiAnalysisTagsToJson(const QList<AIAnalysisTag>& tags) {
    QJsonArray array;
    for (const AIAnalysisTag& tag : tags) {
        array.append(tag.toJson());
    }
    return array;
}

// Reserves the final size up front, then decodes each element in order as an object through
// AIAnalysisTag::fromJson.
QList<AIAnalysisTag> aiAnalysisTagsFromJson(const QJsonArray& array) {
    QList<AIAnalysisTag> tags;
    tags.reserve(array.size());
    for (const QJsonValue& value : array) {
        tags.append(AIAnalysisTag::fromJson(json::objectValue(value, QStringLiteral("tags"))));
    }
    return tags;
}

// AIAnalysisResult

QJsonObject AIAnalysisResult::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("tags"), aiAnalysisTagsToJson(tags));
    // captionText and profile are left out when absent rather than written as null. fromJson reads
    // them with optionalString, so an absent value stays absent after a round trip.
    if (captionText) {
        o.insert(QStringLiteral("captionText"), *captionText);
    }
    if (profile) {
        o.insert(QStringLiteral("profile"), *profile);
    }
    // The echoed request parameters are always written, even when the lists are empty or the
    // numbers are zero.
    o.insert(QStringLiteral("tagSets"), json::toArray(tagSets));
    o.insert(QStringLiteral("extraTags"), json::toArray(extraTags));
    o.insert(QStringLiteral("limit"), limit);
    o.insert(QStringLiteral("minimumConfidence"), minimumConfidence);
    return o;
}

AIAnalysisResult AIAnalysisResult::fromJson(const QJsonObject& o) {
    AIAnalysisResult r;
    r.tags = aiAnalysisTagsFromJson(json::requireArray(o, QStringLiteral("tags")));
    r.captionText = json::optionalString(o, QStringLiteral("captionText"));
    r.profile = json::optionalString(o, QStringLiteral("profile"));
    r.tagSets = json::requireStringArray(o, QStringLiteral("tagSets"));
    r.extraTags = json::requireStringArray(o, QStringLiteral("extraTags"));
    r.limit = json::requireInt(o, QStringLiteral("limit"));
    r.minimumConfidence = json::requireDouble(o, QStringLiteral("minimumConfidence"));
    return r;
}

// Covers all seven fields, the same ones the defaulted equality compares, so equal results hash
// equally.
size_t hashValue(const AIAnalysisResult& r) noexcept {
    return hashFields(r.tags, r.captionText, r.profile, r.tagSets, r.extraTags, r.limit, r.minimumConfidence);
}

// LibraryAsset

QString LibraryAsset::dimensionsText() const {
    // Either side below 1 gives "Unknown": a record of 6000 by 0 shows "Unknown", not a zero size.
    if (width < 1 || height < 1) {
        return QStringLiteral("Unknown");
    }
    return QStringLiteral("%1 \u00D7 %2").arg(width).arg(height);
}

QString LibraryAsset::gpsText() const {
    // Both coordinates are needed; a record with only a latitude shows "Unavailable".
    if (!gpsLatitude || !gpsLongitude) {
        return QStringLiteral("Unavailable");
    }
    // Fixed notation with six decimals: 48.8566 becomes "48.856600".
    return QString::asprintf("%.6f, %.6f", *gpsLatitude, *gpsLongitude);
}

QString LibraryAsset::aiAnalysisSummaryText() const {
    QStringList labels;
    // Takes the first four tags in stored order, not the highest scores. Six tags give four
    // labels, and an empty list gives an empty string.
    for (qsizetype i = 0; i < aiAnalysisTags.size() && i < 4; ++i) {
        labels.append(aiAnalysisTags.at(i).label);
    }
    return labels.join(QStringLiteral(", "));
}

QUrl LibraryAsset::fileURL() const { return QUrl::fromLocalFile(filePath); }

std::optional<QUrl> LibraryAsset::previewURL() const {
    // With no preview path there is no URL; the path is turned into a local-file URL only when it
    // is present.
    if (!previewPath) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(*previewPath);
}

QJsonObject LibraryAsset::toJson() const {
    QJsonObject o;
    // The identifier is stored as text through uuidText and read back with requireUuid.
    o.insert(QStringLiteral("id"), uuidText(id));
    o.insert(QStringLiteral("filePath"), filePath);
    o.insert(QStringLiteral("fileName"), fileName);
    o.insert(QStringLiteral("fileFormat"), fileFormat);
    o.insert(QStringLiteral("fileSize"), fileSize);
    // The capture date is stored as the number from referenceSeconds and is left out when unknown.
    // fromJson converts it back with dateFromReferenceSeconds.
    if (capturedAt) {
        o.insert(QStringLiteral("capturedAt"), referenceSeconds(*capturedAt));
    }
    o.insert(QStringLiteral("cameraMake"), cameraMake);
    o.insert(QStringLiteral("cameraModel"), cameraModel);
    o.insert(QStringLiteral("lens"), lens);
    o.insert(QStringLiteral("iso"), iso);
    o.insert(QStringLiteral("aperture"), aperture);
    o.insert(QStringLiteral("shutterSpeed"), shutterSpeed);
    o.insert(QStringLiteral("focalLength"), focalLength);
    o.insert(QStringLiteral("width"), width);
    o.insert(QStringLiteral("height"), height);
    if (gpsLatitude) {
        o.insert(QStringLiteral("gpsLatitude"), *gpsLatitude);
    }
    if (gpsLongitude) {
        o.insert(QStringLiteral("gpsLongitude"), *gpsLongitude);
    }
    o.insert(QStringLiteral("rating"), rating);
    o.insert(QStringLiteral("isPicked"), isPicked);
    o.insert(QStringLiteral("isRejected"), isRejected);
    o.insert(QStringLiteral("userTags"), json::toArray(userTags));
    o.insert(QStringLiteral("aiAnalysisTags"), aiAnalysisTagsToJson(aiAnalysisTags));
    // The state is stored as its raw text, such as "in_progress", and decoded through decodeEnum.
    o.insert(QStringLiteral("aiAnalysisState"), rawValue(aiAnalysisState));
    o.insert(QStringLiteral("captionText"), captionText);
    // Thumbnail and preview paths are omitted when absent, so optionalString restores them as
    // nullopt.
    if (thumbnailPath) {
        o.insert(QStringLiteral("thumbnailPath"), *thumbnailPath);
    }
    if (previewPath) {
        o.insert(QStringLiteral("previewPath"), *previewPath);
    }
    o.insert(QStringLiteral("contentChecksum"), contentChecksum);
    return o;
}

LibraryAsset LibraryAsset::fromJson(const QJsonObject& o) {
    using namespace json;
    // Reads a 64-bit integer and narrows it to int, throwing a DecodingError outside int's range.
    // A width of 3000000000 fails with Value out of range for "width" instead of wrapping.
    auto integer = [&o](const char* key) {
        const qint64 v = requireInt(o, QLatin1String(key));
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            throw DecodingError(QStringLiteral("Value out of range for \"%1\"").arg(QLatin1String(key)));
        }
        return static_cast<int>(v);
    };
    LibraryAsset a;
    a.id = requireUuid(o, QStringLiteral("id"));
    a.filePath = requireString(o, QStringLiteral("filePath"));
    a.fileName = requireString(o, QStringLiteral("fileName"));
    a.fileFormat = requireString(o, QStringLiteral("fileFormat"));
    // fileSize keeps the full 64-bit value, so it skips the int range check.
    a.fileSize = requireInt(o, QStringLiteral("fileSize"));
    if (const auto seconds = optionalDouble(o, QStringLiteral("capturedAt"))) {
        a.capturedAt = dateFromReferenceSeconds(*seconds);
    }
    a.cameraMake = requireString(o, QStringLiteral("cameraMake"));
    a.cameraModel = requireString(o, QStringLiteral("cameraModel"));
    a.lens = requireString(o, QStringLiteral("lens"));
    a.iso = requireString(o, QStringLiteral("iso"));
    a.aperture = requireString(o, QStringLiteral("aperture"));
    a.shutterSpeed = requireString(o, QStringLiteral("shutterSpeed"));
    a.focalLength = requireString(o, QStringLiteral("focalLength"));
    a.width = integer("width");
    a.height = integer("height");
    // Missing coordinates stay nullopt, and gpsText then reports "Unavailable".
    a.gpsLatitude = optionalDouble(o, QStringLiteral("gpsLatitude"));
    a.gpsLongitude = optionalDouble(o, QStringLiteral("gpsLongitude"));
    a.rating = integer("rating");
    a.isPicked = requireBool(o, QStringLiteral("isPicked"));
    a.isRejected = requireBool(o, QStringLiteral("isRejected"));
    a.userTags = requireStringArray(o, QStringLiteral("userTags"));
    a.aiAnalysisTags = aiAnalysisTagsFromJson(requireArray(o, QStringLiteral("aiAnalysisTags")));
    // Unknown state text throws; it does not fall back to notAnalyzed.
    a.aiAnalysisState = decodeEnum<AIAnalysisState>(o, QStringLiteral("aiAnalysisState"), aiAnalysisStateFromRaw);
    a.captionText = requireString(o, QStringLiteral("captionText"));
    a.thumbnailPath = optionalString(o, QStringLiteral("thumbnailPath"));
    a.previewPath = optionalString(o, QStringLiteral("previewPath"));
    a.contentChecksum = requireString(o, QStringLiteral("contentChecksum"));
    return a;
}

// Folds three groups of fields in a fixed order with hashCombine. Together the groups cover all 27
// fields the defaulted equality compares, so equal assets hash equally; a new member must join one
// of the groups.
size_t hashValue(const LibraryAsset& a) noexcept {
    size_t seed = hashFields(a.id, a.filePath, a.fileName, a.fileFormat, a.fileSize, a.capturedAt, a.cameraMake,
                             a.cameraModel, a.lens, a.iso, a.aperture, a.shutterSpeed, a.focalLength);
    seed = hashCombine(seed, hashFields(a.width, a.height, a.gpsLatitude, a.gpsLongitude, a.rating, a.isPicked,
                                        a.isRejected, a.userTags, a.aiAnalysisTags));
    return hashCombine(seed, hashFields(a.aiAnalysisState, a.captionText, a.thumbnailPath, a.previewPath,
                                        a.contentChecksum));
}

// FullDefinitionViewport

bool FullDefinitionViewport::operator==(const FullDefinitionViewport& other) const {
    // Both rectangles are normalised first, so an area given with negative extents equals the same
    // area given with positive ones. For example, (0.5, 0.5, -0.25, -0.25) matches (0.25, 0.25,
    // 0.25, 0.25).
    const QRectF a = normalizedVisibleRect.normalized();
    const QRectF b = other.normalizedVisibleRect.normalized();
    // Coordinates are compared exactly, with no tolerance.
    return assetID == other.assetID && a.x() == b.x() && a.y() == b.y() && a.width() == b.width() &&
           a.height() == b.height();
}

// Hashes the identifier and the normalised rectangle's four numbers, the same values operator==
// compares, so equal viewports hash equally.
size_t hashValue(const FullDefinitionViewport& v) noexcept {
    const QRectF r = v.normalizedVisibleRect.normalized();
    return hashFields(v.assetID, r.x(), r.y(), r.width(), r.height());
}

} // namespace tavrin
