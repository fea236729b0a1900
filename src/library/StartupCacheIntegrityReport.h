#pragma once

#include "catalog/LibraryAsset.h"

#include <QJsonObject>
#include <QList>

namespace tavrin {

// What the start-up cache check found missing or stale on disk. The first two lists keep the
// catalog's order (capture date newest first, then file name); one asset can be in several.
struct StartupCacheIntegrityReport {
    // Assets whose preview file or thumbnail file is missing.
    QList<LibraryAsset> previewRecoveryAssets;
    // Assets whose full-definition file is missing.
    QList<LibraryAsset> fullDefinitionRecoveryAssets;
    // Assets whose cached files are older than their latest edit (the program ended, or a full
    // disk refused the files, before the edit's files were written).
    QList<LibraryAsset> staleEditAssets;

    bool operator==(const StartupCacheIntegrityReport& other) const = default;
    bool isEmpty() const {
        return previewRecoveryAssets.isEmpty() && fullDefinitionRecoveryAssets.isEmpty() && staleEditAssets.isEmpty();
    }

    QJsonObject toJson() const;
    static StartupCacheIntegrityReport fromJson(const QJsonObject& object);
};
size_t hashValue(const StartupCacheIntegrityReport& report) noexcept;

} // namespace tavrin

template <>
struct std::hash<tavrin::StartupCacheIntegrityReport> {
    size_t operator()(const tavrin::StartupCacheIntegrityReport& v) const noexcept { return tavrin::hashValue(v); }
};
