#include "import/PreviewWarmup.h"

#include "import/PreviewCacheService.h"

#include <algorithm>

namespace tavrin {

QString rawValue(PreviewSelectionIntent intent) {
    switch (intent) {
    case PreviewSelectionIntent::jump:
        return QStringLiteral("jump");
    case PreviewSelectionIntent::forward:
        return QStringLiteral("forward");
    case PreviewSelectionIntent::backward:
        return QStringLiteral("backward");
    }
    return QString();
}

std::optional<PreviewSelectionIntent> previewSelectionIntentFromRaw(int raw) {
    if (raw < 0 || raw > 2) {
        return std::nullopt;
    }
    return static_cast<PreviewSelectionIntent>(raw);
}

PreviewWarmupWindow previewWarmupWindow(int count, int index, PreviewSelectionIntent intent, int windowSize) {
    const int n = std::min(count, windowSize);
    if (n <= 0) {
        return {};
    }
    const int half = std::max(n / 2, 1);
    int lead = 0;
    switch (intent) {
    case PreviewSelectionIntent::jump:
        lead = half - 1;
        break;
    case PreviewSelectionIntent::forward:
        lead = std::max(n / 2, 2) - 2;
        break;
    case PreviewSelectionIntent::backward:
        lead = std::min(n - 1, half);
        break;
    }
    const int start = std::min(std::max(count - n, 0), std::max(index - lead, 0));
    return {start, n};
}

void PreviewCacheService::warmUpPreviews(const QList<LibraryAsset>& assets, const std::optional<QUuid>& selectedAssetID,
                                         PreviewSelectionIntent intent, qint64 revision) {
    if (assets.isEmpty()) {
        return;
    }
    {
        QMutexLocker locker(&stateLock);
        if (latestPreviewWarmupRevision_ > revision) {
            return;
        }
        latestPreviewWarmupRevision_ = revision;
    }
    int index = 0;
    if (selectedAssetID) {
        const auto found = std::find_if(assets.begin(), assets.end(),
                                        [&](const LibraryAsset& asset) { return asset.id == *selectedAssetID; });
        if (found != assets.end()) {
            index = static_cast<int>(found - assets.begin());
        }
    }
    const int count = static_cast<int>(assets.size());
    decodeWarmupWindow(assets, previewWarmupWindow(count, index, intent, previewWindowSize), ImageKind::preview,
                       revision);
    decodeWarmupWindow(assets, previewWarmupWindow(count, index, intent, fullDefinitionWindowSize),
                       ImageKind::fullDefinition, revision);
}

void PreviewCacheService::decodeWarmupWindow(const QList<LibraryAsset>& assets, const PreviewWarmupWindow& window,
                                             ImageKind kind, qint64 revision) {
    if (!isCurrentRevision(revision)) {
        return;
    }
    QList<std::optional<QString>> keys;
    QSet<QString> wanted;
    for (int position = window.start; position < window.start + window.length; ++position) {
        const std::optional<QString> path = imageFilePath(assets[position], kind);
        keys.append(path ? std::optional<QString>(cacheKey(kind, *path)) : std::nullopt);
        if (path) {
            wanted.insert(*keys.back());
        }
    }
    Cache working;
    {
        QMutexLocker locker(&stateLock);
        const Cache& current = cacheFor(kind);
        for (auto it = current.begin(); it != current.end(); ++it) {
            if (wanted.contains(it.key())) {
                working.insert(it.key(), it.value());
            }
        }
    }
    for (int i = 0; i < window.length; ++i) {
        if (!isCurrentRevision(revision)) {
            return;
        }
        if (!keys[i] || working.contains(*keys[i])) {
            continue;
        }
        if (const std::optional<DecodedImage> image = loadDecodedImage(assets[window.start + i], kind)) {
            working.insert(*keys[i], *image);
        }
    }
    QMutexLocker locker(&stateLock);
    if (latestPreviewWarmupRevision_ != revision) {
        return;
    }
    trim(working, cacheLimit(kind));
    cacheFor(kind) = working;
}

} // namespace tavrin
