#pragma once

#include <QObject>
#include <QUuid>

namespace tavrin {

// The display tokens of Develop mode. The develop views that draw cached images reload them when
// the refresh token changes; the develop filmstrip scrolls to the selection when the scroll token
// changes. A renewal always assigns a fresh random identifier. Main thread only; every assignment
// notifies, also of an equal value.
class DevelopPreviewStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid previewCacheRefreshToken READ previewCacheRefreshToken WRITE setPreviewCacheRefreshToken NOTIFY
                   previewCacheRefreshTokenChanged)
    Q_PROPERTY(QUuid channelFilmstripScrollToken READ channelFilmstripScrollToken WRITE setChannelFilmstripScrollToken
                   NOTIFY channelFilmstripScrollTokenChanged)

public:
    explicit DevelopPreviewStore(QObject* parent = nullptr);

    QUuid previewCacheRefreshToken() const { return previewCacheRefreshToken_; }
    void setPreviewCacheRefreshToken(const QUuid& token);
    void renewPreviewCacheRefreshToken();

    QUuid channelFilmstripScrollToken() const { return channelFilmstripScrollToken_; }
    void setChannelFilmstripScrollToken(const QUuid& token);
    void renewChannelFilmstripScrollToken();

signals:
    void previewCacheRefreshTokenChanged();
    void channelFilmstripScrollTokenChanged();

private:
    QUuid previewCacheRefreshToken_;
    QUuid channelFilmstripScrollToken_;
};

} // namespace tavrin
