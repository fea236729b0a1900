/*
 * Rereads a start-up cache report from JSON and writes it back as a JSON object holding three
 * asset arrays, one per list under the list's own name. It hashes a report from the same three
 * lists that the defaulted equality compares. Decoding throws DecodingError instead of returning a
 * partial report.
 */
#include "library/StartupCacheIntegrityReport.h"

#include "core/Error.h"
#include "core/Hashing.h"

#include <QJsonArray>

namespace tavrin {

namespace {

QJsonArray assetsToJson(const QList<LibraryAsset>& assets) {
    QJsonArray array;
    for (const LibraryAsset& asset : assets) {
        array.append(asset.toJson());
    }
    return array;
}

// A missing key reads as an undefined value, not an array, so it throws just as a wrong type does.
// One non-object element fails the whole list rather than being skipped.
QList<LibraryAsset> assetsFromJson(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    if (!value.isArray()) {
        throw DecodingError(QStringLiteral("%1 is not a list of assets").arg(key));
    }
    QList<LibraryAsset> assets;
    for (const QJsonValue& element : value.toArray()) {
        if (!element.isObject()) {
            throw DecodingError(QStringLiteral("%1 holds something that is not an asset").arg(key));
        }
        assets.append(LibraryAsset::fromJson(element.toObject()));
    }
    return assets;
}

} // namespace

QJsonObject StartupCacheIntegrityReport::toJson() const {
    QJsonObject object;
    object.insert(QStringLiteral("previewRecoveryAssets"), assetsToJson(previewRecoveryAssets));
    object.insert(QStringLiteral("fullDefinitionRecoveryAssets"), assetsToJson(fullDefinitionRecoveryAssets));
    object.insert(QStringLiteral("staleEditAssets"), assetsToJson(staleEditAssets));
    return object;
}

StartupCacheIntegrityReport StartupCacheIntegrityReport::fromJson(const QJsonObject& object) {
    StartupCacheIntegrityReport report;
    report.previewRecoveryAssets = assetsFromJson(object, QStringLiteral("previewRecoveryAssets"));
    report.fullDefinitionRecoveryAssets = assetsFromJson(object, QStringLiteral("fullDefinitionRecoveryAssets"));
    // Reports written before stale edits were told apart have none.
    if (object.contains(QStringLiteral("staleEditAssets"))) {
        report.staleEditAssets = assetsFromJson(object, QStringLiteral("staleEditAssets"));
    }
    return report;
}

// Combines the three list hashes in field order, so reports that compare equal list by list hash
// alike.
size_t hashValue(const StartupCacheIntegrityReport& report) noexcept {
    return hashCombine(hashCombine(hashValue(report.previewRecoveryAssets), hashValue(report.fullDefinitionRecoveryAssets)),
                       hashValue(report.staleEditAssets));
}

} // namespace tavrin
