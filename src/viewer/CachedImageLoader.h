#pragma once

#include "catalog/LibraryAsset.h"
#include "import/PreviewCacheService.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace tavrin {

class PreviewImageSource;

// The one loader of cached images the views draw from (grid and filmstrip cards, the zoom map,
// the Review preview): cached now, decoded later. A view asks for an asset's image of one kind
// under a load key (what tells one load from the next: the file, a refresh token, a newer
// request). The first request for a key answers from the preview cache's memory at once and, on
// a miss, starts a decode whose result arrives later through imageChanged; nothing here waits on
// a decode. Asking again with the same key starts nothing. A result whose key is no longer the
// slot's (another file, an earlier refresh, an asset that left) is dropped, so a late decode never
// lands on another card.
//
// A decode the slot no longer wants (its key moved on, or the slot was forgotten) is dropped when
// its turn on the worker comes, before anything is read. Previews and full-definition images go
// through one lane per kind: at most `laneWidth` decodes of the kind run at once, so a decode of
// a photo the user already left is never waited for while a second one may start beside it; past
// that the newest request waits alone and replaces any older one that still waits.
//
// One slot per asset and kind. Main thread only.
class CachedImageLoader : public QObject {
    Q_OBJECT
public:
    // How a request was answered.
    enum class Answer {
        held,     // the key is the slot's already: nothing new was started
        memory,   // the preview cache's memory held the image; it is the slot's now
        decoding, // a decode was started (its result may have been delivered already)
    };

    static constexpr int laneWidth = 2;

    explicit CachedImageLoader(PreviewImageSource& source, QObject* parent = nullptr);

    PreviewImageSource& source() const { return source_; }

    // "<thumbnail path, else file path>-<REFRESH TOKEN>": what a thumbnail card is keyed by.
    static QString thumbnailKey(const LibraryAsset& asset, const QUuid& refreshToken);

    // What the preview cache's memory holds for the asset, starting nothing.
    std::optional<DecodedImage> cachedImage(const LibraryAsset& asset, ImageKind kind) const;
    // Starts the slot's load for `key` unless the slot has that key already.
    Answer request(const LibraryAsset& asset, ImageKind kind, const QString& key);
    // What the slot holds now; none while it loads, after a failure or for an unknown slot.
    std::optional<DecodedImage> image(const QUuid& assetID, ImageKind kind) const;
    // The description of the slot's last failure, if it failed.
    std::optional<QString> loadError(const QUuid& assetID, ImageKind kind) const;
    // The slot's last failure itself (null unless it failed).
    std::exception_ptr failure(const QUuid& assetID, ImageKind kind) const;
    // The key the slot was last asked for (empty for an unknown slot).
    QString key(const QUuid& assetID, ImageKind kind) const;
    // Whether the slot's decode is on its way (waiting in its lane included).
    bool isLoading(const QUuid& assetID, ImageKind kind) const;
    // Decodes of the kind handed to the source and not yet completed (thumbnails are not counted).
    int decodesRunning(ImageKind kind) const;

    // The refresh token thumbnail() keys by; a new one sends every slot back to memory.
    void setRefreshToken(const QUuid& token);
    const QUuid& refreshToken() const { return refreshToken_; }
    // The asset's thumbnail to draw now under the refresh token (none draws the placeholder);
    // the first call for the asset's current key consults memory and, on a miss, starts the decode.
    std::optional<DecodedImage> thumbnail(const LibraryAsset& asset);

    // Forgets the slots of assets that are not listed.
    void retainOnly(const QSet<QUuid>& assetIDs);
    void clear();

signals:
    // A decode of the slot's current key ended (the image, or a failure).
    void imageChanged(const QUuid& assetID, tavrin::ImageKind kind);

private:
    using SlotID = std::pair<QUuid, int>;
    using WantedFlag = std::shared_ptr<std::atomic<bool>>;
    struct Slot {
        QString key;
        bool loading = false;
        std::optional<DecodedImage> image;
        std::exception_ptr error;
        // Cleared when the slot's key moves on or the slot goes: its decode is then dropped.
        WantedFlag wanted;
    };
    struct Waiting {
        LibraryAsset asset;
        QString key;
    };
    struct Lane {
        int running = 0;
        std::optional<Waiting> waiting;
    };

    static SlotID slotID(const QUuid& assetID, ImageKind kind) { return {assetID, static_cast<int>(kind)}; }
    static void unwant(const Slot& slot);
    void start(const LibraryAsset& asset, ImageKind kind, const QString& key);
    void laneFinished(ImageKind kind);
    void deliver(const SlotID& id, const QString& key, WorkResult<DecodedImage> result);

    PreviewImageSource& source_;
    QUuid refreshToken_;
    QHash<SlotID, Slot> slots_;
    QHash<int, Lane> lanes_;
};

} // namespace tavrin
