/*
 * Keeps one slot per asset and kind: the load key last asked for, the image or failure that key
 * produced, and a shared flag the decode worker reads to skip unwanted work. request chooses
 * between reusing the slot, taking the image from the preview cache's memory and starting a
 * decode; thumbnails start at once, other kinds go through a per-kind lane that runs at most
 * laneWidth decodes and parks the newest extra request. Results return through a callback into
 * deliver, which drops any whose key no longer matches, and laneFinished then starts the parked
 * request if its slot still wants it.
 */
#include "viewer/CachedImageLoader.h"

#include "core/Error.h"
#include "core/Identifiers.h"
#include "viewer/PreviewImageSource.h"

#include <QPointer>
#include <algorithm>

namespace tavrin {

CachedImageLoader::CachedImageLoader(PreviewImageSource& source, QObject* parent) : QObject(parent), source_(source) {}

QString CachedImageLoader::thumbnailKey(const LibraryAsset& asset, const QUuid& refreshToken) {
    // An asset with no thumbnail path is keyed by its file path; a new refresh token changes every
    // thumbnail key.
    const QString& path = asset.thumbnailPath ? *asset.thumbnailPath : asset.filePath;
    return path + QLatin1Char('-') + uuidText(refreshToken);
}

std::optional<DecodedImage> CachedImageLoader::cachedImage(const LibraryAsset& asset, ImageKind kind) const {
    return source_.cachedImage(asset, kind);
}

CachedImageLoader::Answer CachedImageLoader::request(const LibraryAsset& asset, ImageKind kind, const QString& key) {
    const SlotID id = slotID(asset.id, kind);
    const auto found = slots_.constFind(id);
    // A matching key is answered as held whatever the slot's state (loaded, loading or failed), so
    // a failed load is not retried until the key changes.
    if (found != slots_.constEnd() && found->key == key) {
        return Answer::held;
    }
    if (found != slots_.constEnd()) {
        // A different key replaces the slot: its running decode is flagged unwanted first, so the
        // worker can skip it, and any result it still delivers fails deliver's key check.
        unwant(*found);
    }
    // The new slot starts with no error and no flag; a memory hit fills it and ends the request
    // without a decode.
    Slot slot{key, false, source_.cachedImage(asset, kind), nullptr, nullptr};
    if (slot.image) {
        slots_.insert(id, slot);
        return Answer::memory;
    }
    slot.loading = true;
    // The slot is stored as loading before any decode starts, because start looks it up and does
    // nothing without it.
    slots_.insert(id, slot);
    if (kind == ImageKind::thumbnail) {
        start(asset, kind, key);
        return Answer::decoding;
    }
    // operator[] creates the kind's lane on first use.
    Lane& lane = lanes_[static_cast<int>(kind)];
    if (lane.running < laneWidth) {
        start(asset, kind, key);
        return Answer::decoding;
    }
    // The lane is full: this request waits, and the one it replaces is forgotten so that asking
    // for it again starts afresh.
    if (lane.waiting) {
        const SlotID replaced = slotID(lane.waiting->asset.id, kind);
        const auto previous = slots_.constFind(replaced);
        // The older waiting request loses its place. Its slot is removed only if it still carries
        // that request's key and is not the slot asked for now, so asking for it again finds no
        // slot and starts over instead of answering held.
        if (previous != slots_.constEnd() && previous->key == lane.waiting->key && replaced != id) {
            slots_.remove(replaced);
        }
    }
    lane.waiting = Waiting{asset, key};
    return Answer::decoding;
}

void CachedImageLoader::unwant(const Slot& slot) {
    if (slot.wanted) {
        slot.wanted->store(false);
    }
}

void CachedImageLoader::start(const LibraryAsset& asset, ImageKind kind, const QString& key) {
    const SlotID id = slotID(asset.id, kind);
    const auto found = slots_.find(id);
    // A slot removed since the request was parked is not started.
    if (found == slots_.end()) {
        return;
    }
    // A fresh flag per decode: unwant on this slot later clears only this decode's flag, which the
    // source reads through the predicate passed below.
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    found->wanted = wanted;
    const bool inLane = kind != ImageKind::thumbnail;
    if (inLane) {
        // Counted before the request is handed over, so a result delivered during the call is
        // balanced by its laneFinished.
        ++lanes_[static_cast<int>(kind)].running;
    }
    // The QPointer lets a callback that arrives after the loader is destroyed return without
    // touching it.
    QPointer<CachedImageLoader> self(this);
    source_.requestDecodedImageIfWanted(
        asset, kind,
        [self, id, key, inLane, kind](WorkResult<DecodedImage> result) {
            if (!self) {
                return;
            }
            self->deliver(id, key, std::move(result));
            if (inLane) {
                // The lane slot is freed only after delivery, and only for kinds that were
                // counted.
                self->laneFinished(kind);
            }
        },
        [wanted] { return wanted->load(); });
}

void CachedImageLoader::laneFinished(ImageKind kind) {
    Lane& lane = lanes_[static_cast<int>(kind)];
    // Floored at zero so an extra completion cannot drive the count negative.
    lane.running = std::max(0, lane.running - 1);
    if (!lane.waiting || lane.running >= laneWidth) {
        return;
    }
    const Waiting next = std::move(*lane.waiting);
    lane.waiting.reset();
    // Started only if its slot still wants it.
    const auto found = slots_.constFind(slotID(next.asset.id, kind));
    // A slot since answered, replaced or forgotten no longer matches here, and its parked request
    // is simply discarded.
    if (found != slots_.constEnd() && found->key == next.key && found->loading) {
        start(next.asset, kind, next.key);
    }
}

int CachedImageLoader::decodesRunning(ImageKind kind) const {
    const auto found = lanes_.constFind(static_cast<int>(kind));
    // constFind keeps a kind that never used a lane from being created here; it reads as 0.
    return found != lanes_.constEnd() ? found->running : 0;
}

void CachedImageLoader::deliver(const SlotID& id, const QString& key, WorkResult<DecodedImage> result) {
    const auto found = slots_.find(id);
    // Results for a forgotten slot or an older key are dropped without a signal.
    if (found == slots_.end() || found->key != key) {
        return;
    }
    found->loading = false;
    if (result.isSuccess()) {
        found->image = std::move(result).value();
        found->error = nullptr;
    } else {
        // A failure clears any image the slot held, so image() returns none and loadError
        // describes the failure.
        found->image.reset();
        found->error = result.error();
    }
    emit imageChanged(id.first, static_cast<ImageKind>(id.second));
}

std::optional<DecodedImage> CachedImageLoader::image(const QUuid& assetID, ImageKind kind) const {
    const auto found = slots_.constFind(slotID(assetID, kind));
    return found != slots_.constEnd() ? found->image : std::nullopt;
}

std::optional<QString> CachedImageLoader::loadError(const QUuid& assetID, ImageKind kind) const {
    const auto found = slots_.constFind(slotID(assetID, kind));
    if (found == slots_.constEnd() || !found->error) {
        return std::nullopt;
    }
    return describeException(found->error);
}

std::exception_ptr CachedImageLoader::failure(const QUuid& assetID, ImageKind kind) const {
    const auto found = slots_.constFind(slotID(assetID, kind));
    return found != slots_.constEnd() ? found->error : nullptr;
}

QString CachedImageLoader::key(const QUuid& assetID, ImageKind kind) const {
    const auto found = slots_.constFind(slotID(assetID, kind));
    return found != slots_.constEnd() ? found->key : QString();
}

bool CachedImageLoader::isLoading(const QUuid& assetID, ImageKind kind) const {
    const auto found = slots_.constFind(slotID(assetID, kind));
    return found != slots_.constEnd() && found->loading;
}

void CachedImageLoader::setRefreshToken(const QUuid& token) {
    if (token == refreshToken_) {
        return;
    }
    refreshToken_ = token;
    // Every key changes; a decode still on its way is dropped when it arrives.
    clear();
}

std::optional<DecodedImage> CachedImageLoader::thumbnail(const LibraryAsset& asset) {
    // The request's answer is ignored; whatever the slot holds afterwards is returned, so a decode
    // still in flight yields none and the placeholder is drawn.
    request(asset, ImageKind::thumbnail, thumbnailKey(asset, refreshToken_));
    // Also a memory hit that the cache delivered between its two lookups.
    return image(asset.id, ImageKind::thumbnail);
}

void CachedImageLoader::retainOnly(const QSet<QUuid>& assetIDs) {
    for (auto slot = slots_.begin(); slot != slots_.end();) {
        if (assetIDs.contains(slot.key().first)) {
            ++slot;
        } else {
            unwant(*slot);
            // erase returns the next iterator, which keeps removal and iteration in step.
            slot = slots_.erase(slot);
        }
    }
}

void CachedImageLoader::clear() {
    // Lanes are left untouched: decodes already running keep counting until their callbacks
    // return, and a parked request whose slot is gone is not started.
    for (const Slot& slot : std::as_const(slots_)) {
        unwant(slot);
    }
    slots_.clear();
}

} // namespace tavrin

#include "moc_CachedImageLoader.cpp"
