#pragma once

#include "catalog/LibraryAsset.h"

#include <QJsonObject>
#include <QList>

namespace tavrin {

// What the start-up cache check found missing on disk. Both lists keep the catalog's order
// (capture date newest first, then file name); one asset can be in both.
struct StartupCacheIntegrityReport {
    // Assets whose preview file or thumbnail file is missing.
    QList<LibraryAsset> previewRecoveryAssets;
    // Assets whose full-definition file is missing.
    QList<LibraryAsset> fullDefinitionRecoveryAssets;

    bool operator==(const StartupCacheIntegrityReport& other) const = default;
    bool isEmpty() const { return previewRecoveryAssets.isEmpty() && fullDefinitionRecoveryAssets.isEmpty(); }

    QJsonObject toJson() const;
    static StartupCacheIntegrityReport fromJson(const QJsonObject& object);
};
size_t hashValue(const StartupCacheIntegrityReport& report) noexcept;

} // namespace tavrin

template <>
struct std::hash<tavrin::StartupCacheIntegrityReport> {
    size_t operator()(const tavrin::StartupCacheIntegrityReport& v) const noexcept { return tavrin::hashValue(v); }
};
