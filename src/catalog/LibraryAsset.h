#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <array>
#include <optional>

namespace tavrin {

// Where an asset stands in AI analysis; the raw value is what the catalog and JSON carry.
enum class AIAnalysisState { notAnalyzed, inProgress, analyzed };

QString rawValue(AIAnalysisState state);
QString title(AIAnalysisState state);
std::optional<AIAnalysisState> aiAnalysisStateFromRaw(const QString& raw);
size_t hashValue(AIAnalysisState state) noexcept;

// Which image the review preview shows.
enum class ChannelPreviewState { preview, fullDefinition };

inline constexpr std::array<ChannelPreviewState, 2> kAllChannelPreviewStates{ChannelPreviewState::preview,
                                                                             ChannelPreviewState::fullDefinition};
QString rawValue(ChannelPreviewState state);
QString title(ChannelPreviewState state);
std::optional<ChannelPreviewState> channelPreviewStateFromRaw(const QString& raw);
size_t hashValue(ChannelPreviewState state) noexcept;

// One AI tag; its identity in lists is its label.
struct AIAnalysisTag {
    QString label;
    double score = 0;

    bool operator==(const AIAnalysisTag& other) const = default;

    QJsonObject toJson() const;
    static AIAnalysisTag fromJson(const QJsonObject& object);
};
size_t hashValue(const AIAnalysisTag& tag) noexcept;

QJsonArray aiAnalysisTagsToJson(const QList<AIAnalysisTag>& tags);
QList<AIAnalysisTag> aiAnalysisTagsFromJson(const QJsonArray& array);

// The outcome of analysing one image, with the request parameters the service echoed back.
struct AIAnalysisResult {
    QList<AIAnalysisTag> tags;
    std::optional<QString> captionText;
    std::optional<QString> profile;
    QStringList tagSets;
    QStringList extraTags;
    qint64 limit = 0;
    double minimumConfidence = 0;

    bool operator==(const AIAnalysisResult& other) const = default;

    QJsonObject toJson() const;
    static AIAnalysisResult fromJson(const QJsonObject& object);
};
size_t hashValue(const AIAnalysisResult& result) noexcept;

// One catalogued file of the library.
struct LibraryAsset {
    QUuid id;
    QString filePath;
    QString fileName;
    QString fileFormat;
    qint64 fileSize = 0;
    std::optional<QDateTime> capturedAt;
    QString cameraMake;
    QString cameraModel;
    QString lens;
    QString iso;
    QString aperture;
    QString shutterSpeed;
    QString focalLength;
    int width = 0;
    int height = 0;
    std::optional<double> gpsLatitude;
    std::optional<double> gpsLongitude;
    int rating = 0;
    bool isPicked = false;
    bool isRejected = false;
    QStringList userTags;
    QList<AIAnalysisTag> aiAnalysisTags;
    AIAnalysisState aiAnalysisState = AIAnalysisState::notAnalyzed;
    QString captionText;
    std::optional<QString> thumbnailPath;
    std::optional<QString> previewPath;
    QString contentChecksum;

    bool operator==(const LibraryAsset& other) const = default;

    // "6000 × 4000", or "Unknown" unless both sides are at least 1.
    QString dimensionsText() const;
    // "1.500000, -2.250000", or "Unavailable" unless both coordinates are present.
    QString gpsText() const;
    // The labels of the first four AI tags, joined with ", ".
    QString aiAnalysisSummaryText() const;
    bool hasAIAnalysisTags() const { return !aiAnalysisTags.isEmpty(); }
    QUrl fileURL() const;
    std::optional<QUrl> previewURL() const;

    QJsonObject toJson() const;
    static LibraryAsset fromJson(const QJsonObject& object);
};
size_t hashValue(const LibraryAsset& asset) noexcept;

// The part of an image the zoomable full-definition view shows, normalised to 0…1.
struct FullDefinitionViewport {
    QUuid assetID;
    QRectF normalizedVisibleRect;

    // Equal when the identifiers match and the rectangles match once standardised
    // (negative extents made positive, the origin moved accordingly).
    bool operator==(const FullDefinitionViewport& other) const;
};
size_t hashValue(const FullDefinitionViewport& viewport) noexcept;

} // namespace tavrin

template <>
struct std::hash<tavrin::LibraryAsset> {
    size_t operator()(const tavrin::LibraryAsset& v) const noexcept { return tavrin::hashValue(v); }
};
template <>
struct std::hash<tavrin::FullDefinitionViewport> {
    size_t operator()(const tavrin::FullDefinitionViewport& v) const noexcept { return tavrin::hashValue(v); }
};
