#pragma once

#include "catalog/LibraryAsset.h"
#include "core/Debouncer.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>

namespace tavrin {

// The display state of Review mode that is not the selection: the preview's zoom, whether the
// preview or the full-definition image is on screen, the grid's thumbnail size, three change
// tokens, and the last visible region of each asset's full-definition image.
//
// A token carries nothing of its own: views react to its change, so renewing one always assigns
// a fresh random identifier. Main thread only; it starts no work. Every published field notifies
// on every assignment, also of an equal value.
class ReviewPreviewStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(double channelZoomRatio READ channelZoomRatio WRITE setChannelZoomRatio NOTIFY channelZoomRatioChanged)
    Q_PROPERTY(double channelZoomScale READ channelZoomScale WRITE setChannelZoomScale NOTIFY channelZoomScaleChanged)
    Q_PROPERTY(tavrin::ChannelPreviewState channelPreviewState READ channelPreviewState WRITE setChannelPreviewState
                   NOTIFY channelPreviewStateChanged)
    Q_PROPERTY(QUuid previewCacheRefreshToken READ previewCacheRefreshToken WRITE setPreviewCacheRefreshToken NOTIFY
                   previewCacheRefreshTokenChanged)
    Q_PROPERTY(QSet<QUuid> fullDefinitionGenerationInProgressAssetIDs READ fullDefinitionGenerationInProgressAssetIDs
                   WRITE setFullDefinitionGenerationInProgressAssetIDs NOTIFY
                       fullDefinitionGenerationInProgressAssetIDsChanged)
    Q_PROPERTY(double thumbnailSize READ thumbnailSize WRITE setThumbnailSize NOTIFY thumbnailSizeChanged)
    Q_PROPERTY(QUuid channelFilmstripScrollToken READ channelFilmstripScrollToken WRITE setChannelFilmstripScrollToken
                   NOTIFY channelFilmstripScrollTokenChanged)
    Q_PROPERTY(QUuid viewportUpdateToken READ viewportUpdateToken WRITE setViewportUpdateToken NOTIFY
                   viewportUpdateTokenChanged)
    Q_PROPERTY(bool picturesBeingWritten READ picturesBeingWritten WRITE setPicturesBeingWritten NOTIFY
                   picturesBeingWrittenChanged)

public:
    static constexpr double defaultThumbnailSize = 180;
    // How long the preview rests on a photo whose full-definition file is missing before the
    // photo is handed on to be written first: steps through photos hand on none of those passed.
    static constexpr std::chrono::milliseconds fullDefinitionRequestRest{500};

    explicit ReviewPreviewStore(const SchedulerFactory& schedulers = {}, QObject* parent = nullptr);

    // 0 fits the image to the view, 1 shows it 1:1.
    double channelZoomRatio() const { return channelZoomRatio_; }
    void setChannelZoomRatio(double ratio);
    // The display scale the preview currently applies.
    double channelZoomScale() const { return channelZoomScale_; }
    void setChannelZoomScale(double scale);
    ChannelPreviewState channelPreviewState() const { return channelPreviewState_; }
    void setChannelPreviewState(ChannelPreviewState state);
    // Edge length in points of the grid's thumbnails.
    double thumbnailSize() const { return thumbnailSize_; }
    void setThumbnailSize(double size);

    // Renewed when cached images on disk have changed; image views reload on its change.
    QUuid previewCacheRefreshToken() const { return previewCacheRefreshToken_; }
    void setPreviewCacheRefreshToken(const QUuid& token);
    void renewPreviewCacheRefreshToken();
    // Renewed to make the filmstrip scroll to the selected asset.
    QUuid channelFilmstripScrollToken() const { return channelFilmstripScrollToken_; }
    void setChannelFilmstripScrollToken(const QUuid& token);
    void renewChannelFilmstripScrollToken();
    // Renewed whenever a stored viewport was added, replaced or removed.
    QUuid viewportUpdateToken() const { return viewportUpdateToken_; }
    void setViewportUpdateToken(const QUuid& token);
    void renewViewportUpdateToken();

    // Assets whose full-definition file is being written; the preview shows its generating
    // overlay for them. Whoever regenerates a full-definition file marks the asset for the
    // time it runs.
    const QSet<QUuid>& fullDefinitionGenerationInProgressAssetIDs() const {
        return fullDefinitionGenerationInProgressAssetIDs_;
    }
    void setFullDefinitionGenerationInProgressAssetIDs(const QSet<QUuid>& ids);
    void insertFullDefinitionGenerationInProgressAssetID(const QUuid& id);
    // One published change for the whole set; identifiers not in the set are skipped.
    void removeFullDefinitionGenerationInProgressAssetIDs(const QSet<QUuid>& ids);

    // An import is writing photos' cached pictures (the composition root follows the imports): a
    // photo shown before its preview is written waits for it rather than reporting it missing.
    bool picturesBeingWritten() const { return picturesBeingWritten_; }
    void setPicturesBeingWritten(bool writing);

    // The preview could not load the asset's full-definition image (its file is not written
    // yet, or is gone): once no other asset was reported for `fullDefinitionRequestRest`, hands
    // the asset to whoever may write it sooner (the composition root links the imports), so that
    // only the photo the user stops at is written ahead of the others. Nothing happens without a
    // sink.
    void fullDefinitionImageUnavailable(const LibraryAsset& asset);
    void setFullDefinitionRequestSink(std::function<void(const LibraryAsset&)> sink);

    // Not published: the last visible region of each asset's full-definition image. Views read
    // the entry of the asset they show and renew the update token after a write (which
    // `storeFullDefinitionViewport` does for them).
    const QHash<QUuid, FullDefinitionViewport>& fullDefinitionViewportsByAssetID() const {
        return fullDefinitionViewportsByAssetID_;
    }
    std::optional<FullDefinitionViewport> fullDefinitionViewport(const QUuid& assetID) const;
    // Stores (or replaces) the entry of the viewport's asset and renews the update token.
    void storeFullDefinitionViewport(const FullDefinitionViewport& viewport);

    // Called whenever the primary selected asset changes: the new asset shows the region the
    // previous one showed. Nothing happens when either is none, they are equal, or the previous
    // asset has no stored region.
    void carryOverViewport(const std::optional<QUuid>& previous, const std::optional<QUuid>& next);
    // Forgets the regions of deleted assets. An empty set changes nothing; otherwise the update
    // token is renewed, also when none of the identifiers had a region.
    void removeViewports(const QSet<QUuid>& assetIDs);

signals:
    void channelZoomRatioChanged();
    void channelZoomScaleChanged();
    void channelPreviewStateChanged();
    void previewCacheRefreshTokenChanged();
    void fullDefinitionGenerationInProgressAssetIDsChanged();
    void thumbnailSizeChanged();
    void channelFilmstripScrollTokenChanged();
    void viewportUpdateTokenChanged();
    void picturesBeingWrittenChanged();

private:
    double channelZoomRatio_ = 0;
    double channelZoomScale_ = 1;
    ChannelPreviewState channelPreviewState_ = ChannelPreviewState::preview;
    QUuid previewCacheRefreshToken_;
    QSet<QUuid> fullDefinitionGenerationInProgressAssetIDs_;
    double thumbnailSize_ = defaultThumbnailSize;
    QUuid channelFilmstripScrollToken_;
    QUuid viewportUpdateToken_;
    bool picturesBeingWritten_ = false;
    QHash<QUuid, FullDefinitionViewport> fullDefinitionViewportsByAssetID_;
    std::function<void(const LibraryAsset&)> fullDefinitionRequestSink_;
    Debouncer<LibraryAsset> fullDefinitionRequests_;
};

} // namespace tavrin
