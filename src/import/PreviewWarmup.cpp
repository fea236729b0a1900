/*
 * Decides which neighbours of the selected photo to decode ahead, and decodes them nearest first.
 * warmUpPreviews records the newest revision, locates the selection, then reads thumbnails ahead
 * and decodes a preview window and a smaller full-definition window, each placed by
 * previewWarmupWindow. Every stage rechecks the revision and stops once a newer warm-up has begun.
 * decodeWarmupWindow fills a private copy of the cache that replaces the shared one only if its
 * revision is still the latest.
 */
#include "import/PreviewWarmup.h"

#include "import/PreviewCacheService.h"

#include <algorithm>
#include <cstdlib>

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

PreviewWarmupWindow previewWarmupWindow(int count, int index, PreviewSelectionIntent intent, int windowSize) {
    const int n = std::min(count, windowSize);
    if (n <= 0) {
        return {};
    }
    // Examples with 100 assets, index 50, size 20 (n 20, half 10): a jump leads by 9 and starts at
    // 41, forward by 8 and starts at 42, backward by 10 and starts at 40. With size 4, forward
    // leads by 0, so the window starts at the selection.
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
    // Clamping to count - n keeps the whole window inside the list: with 100 assets, index 95 and
    // a jump, the start is 80, not 86.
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
        // An older request arriving late does nothing; an equal revision proceeds without waking
        // waiters again.
        if (latestPreviewWarmupRevision_ > revision) {
            return;
        }
        if (latestPreviewWarmupRevision_ < revision) {
            latestPreviewWarmupRevision_ = revision;
            latestWarmupRevisionAt_ = std::chrono::steady_clock::now();
            warmupWake.wakeAll();
        }
    }
    int index = 0;
    // With no selection, or one not in the list, the windows are placed around position 0.
    if (selectedAssetID) {
        const auto found = std::find_if(assets.begin(), assets.end(),
                                        [&](const LibraryAsset& asset) { return asset.id == *selectedAssetID; });
        if (found != assets.end()) {
            index = static_cast<int>(found - assets.begin());
        }
    }
    const int count = static_cast<int>(assets.size());
    // Thumbnails first, then previews, then full definition.
    readThumbnailsAhead(assets, index, intent, revision);
    decodeWarmupWindow(assets, previewWarmupWindow(count, index, intent, previewWindowSize), index, intent,
                       ImageKind::preview, revision);
    decodeWarmupWindow(assets, previewWarmupWindow(count, index, intent, fullDefinitionWindowSize), index, intent,
                       ImageKind::fullDefinition, revision);
}

void PreviewCacheService::readThumbnailsAhead(const QList<LibraryAsset>& assets, int selectedIndex,
                                              PreviewSelectionIntent intent, qint64 revision) {
    // The photos the next steps arrive at, nearest first; a jump may go either way.
    QList<int> positions;
    // Each pass appends at least one position, so the loop stops at thumbnailReadAhead entries. A
    // jump alternates index+1, index-1, index+2, and so on. Positions past either end still use up
    // a slot and are skipped below.
    for (int distance = 1; positions.size() < thumbnailReadAhead; ++distance) {
        if (intent != PreviewSelectionIntent::backward) {
            positions.append(selectedIndex + distance);
        }
        if (intent != PreviewSelectionIntent::forward && positions.size() < thumbnailReadAhead) {
            positions.append(selectedIndex - distance);
        }
    }
    for (const int position : std::as_const(positions)) {
        if (position < 0 || position >= assets.size()) {
            continue;
        }
        // A thumbnail decodes in a millisecond or two: no rest, no yielding to the screen.
        if (!isCurrentRevision(revision)) {
            return;
        }
        if (!cachedImage(assets[position], ImageKind::thumbnail)) {
            decodeImageNow(assets[position], ImageKind::thumbnail);
        }
    }
}

void PreviewCacheService::decodeWarmupWindow(const QList<LibraryAsset>& assets, const PreviewWarmupWindow& window,
                                             int selectedIndex, PreviewSelectionIntent intent, ImageKind kind,
                                             qint64 revision) {
    if (!isCurrentRevision(revision)) {
        return;
    }
    // keys runs parallel to the window positions; an entry is empty when the asset has no file of
    // this kind, and that position is never decoded.
    QList<std::optional<QString>> keys;
    QSet<QString> wanted;
    for (int position = window.start; position < window.start + window.length; ++position) {
        const std::optional<QString> path = imageFilePath(assets[position], kind);
        keys.append(path ? std::optional<QString>(cacheKey(kind, *path)) : std::nullopt);
        if (path) {
            wanted.insert(*keys.back());
        }
    }
    // Only cached entries inside the window are copied, under the lock, into a private cache that
    // the decodes below fill without holding it.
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
    // Nearest the selection first, the side the user moves towards before the other.
    QList<int> order;
    for (int i = 0; i < window.length; ++i) {
        order.append(i);
    }
    const auto distance = [&](int i) {
        const int offset = window.start + i - selectedIndex;
        // Example, selection 10 moving forward: offsets 0, +1, -1, +2 score 0, 2, 3, 4, giving the
        // order 10, 11, 9, 12. Moving backward, the ahead side takes the extra 1 instead; a jump
        // scores like forward.
        const bool behind = intent == PreviewSelectionIntent::backward ? offset > 0 : offset < 0;
        return 2 * std::abs(offset) + (behind ? 1 : 0);
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return distance(a) < distance(b); });
    for (const int i : order) {
        if (!keys[i] || working.contains(*keys[i])) {
            continue;
        }
        // A false turn ends the pass without writing anything to the shared cache.
        if (!waitForWarmupTurn(revision, kind)) {
            return;
        }
        // The visible decode the warm-up waited for may have brought this very image.
        if (std::optional<DecodedImage> held = cachedImage(assets[window.start + i], kind)) {
            working.insert(*keys[i], CacheEntry{*held, nextUse()});
            continue;
        }
        // The cache ends up holding the window alone: what lies outside it goes before the decode
        // rather than after, so that a full-size picture is never decoded on top of a full cache
        // (the picture on screen stays; its view holds it anyway).
        dropAllBut(kind, wanted);
        if (const std::optional<DecodedImage> image = loadDecodedImage(assets[window.start + i], kind)) {
            working.insert(*keys[i], CacheEntry{*image, nextUse()});
        }
    }
    QMutexLocker locker(&stateLock);
    // A newer warm-up began during the decodes, so this pass's work is discarded and the cache is
    // left to it.
    if (latestPreviewWarmupRevision_ != revision) {
        return;
    }
    trim(working, cacheLimit(kind), lastRequestedKey(kind));
    // Replacing the cache wholesale drops every entry outside the window.
    cacheFor(kind) = working;
}

} // namespace tavrin
