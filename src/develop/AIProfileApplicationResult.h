#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <cstddef>

namespace tavrin {

// What one application of a style profile did.
struct AIProfileApplicationResult {
    QString profileName;
    // The distinct assets asked for.
    int requestedCount = 0;
    // The assets whose adjustments were stored and whose files were regenerated.
    QSet<QUuid> updatedAssetIDs;

    bool operator==(const AIProfileApplicationResult& other) const = default;

    QJsonObject toJson() const;
    // Every key is required; throws DecodingError.
    static AIProfileApplicationResult fromJson(const QJsonObject& object);
};
size_t hashValue(const AIProfileApplicationResult& result) noexcept;

} // namespace tavrin

template <>
struct std::hash<tavrin::AIProfileApplicationResult> {
    size_t operator()(const tavrin::AIProfileApplicationResult& v) const noexcept { return tavrin::hashValue(v); }
};
