/*
 * Holds two identifiers used only as change signals. Each setter stores its value and emits its
 * signal unconditionally; each renew method passes a fresh makeUuid to that setter.
 */
#include "library/DevelopPreviewStore.h"

#include "core/Identifiers.h"

namespace tavrin {

DevelopPreviewStore::DevelopPreviewStore(QObject* parent)
    : QObject(parent), previewCacheRefreshToken_(makeUuid()), channelFilmstripScrollToken_(makeUuid()) {}

void DevelopPreviewStore::setPreviewCacheRefreshToken(const QUuid& token) {
    previewCacheRefreshToken_ = token;
    emit previewCacheRefreshTokenChanged();
}

// Renewal goes through the setter, so the notify signal fires just as it does for an outside
// write.
void DevelopPreviewStore::renewPreviewCacheRefreshToken() { setPreviewCacheRefreshToken(makeUuid()); }

void DevelopPreviewStore::setChannelFilmstripScrollToken(const QUuid& token) {
    channelFilmstripScrollToken_ = token;
    emit channelFilmstripScrollTokenChanged();
}

void DevelopPreviewStore::renewChannelFilmstripScrollToken() { setChannelFilmstripScrollToken(makeUuid()); }

} // namespace tavrin

#include "moc_DevelopPreviewStore.cpp"
