#pragma once

#include "develop/DevelopTestSupport.h"
#include "develop/DevelopRenderSession.h"
#include "library/AssetsStore.h"
#include "library/DevelopPreviewStore.h"
#include "library/ReviewStore.h"
#include "viewer/PreviewImageSource.h"

namespace tavrin::test {

// Thumbnails that never arrive: the filmstrip's and the zoom map's pictures play no part here.
class NoImages final : public PreviewImageSource {
public:
    std::optional<DecodedImage> cachedImage(const LibraryAsset&, ImageKind) override { return std::nullopt; }
    std::optional<DecodedImage> requestDecodedImage(const LibraryAsset&, ImageKind, Completion) override {
        return std::nullopt;
    }
    std::optional<QSize> imageFilePixelSize(const LibraryAsset&, ImageKind) override { return std::nullopt; }
};

// The stores Develop's views show besides the develop store, as the composition root builds
// them: the visible window and the review store's selection of it.
class DevelopViewsTest : public DevelopStoreTest {
protected:
    // On screen, Develop follows the review selection and scrolls its filmstrip, as the
    // composition root links them.
    DevelopViewsTest() {
        store.setFilmstripScrollSink([this] { previews.renewChannelFilmstripScrollToken(); });
        QObject::connect(&review, &ReviewStore::selectedAssetIDChanged, &store, [this] { store.selectionDidChange(); });
        QObject::connect(&review, &ReviewStore::selectedAssetIDsChanged, &store, [this] { store.selectionDidChange(); });
    }

    // The window and its selected asset.
    void show(const QList<LibraryAsset>& window, const LibraryAsset& selected) {
        assetsStore.setVisibleAssets(window);
        review.selectAsset(selected.id, PreviewSelectionIntent::jump, window);
        selection = selected.id;
    }
    LibraryServices libraryServices() {
        LibraryServices made;
        made.catalogStore = catalogStore;
        return made;
    }

    NoImages images;
    DevelopPreviewStore previews;
    AssetsStore assetsStore{libraryServices()};
    ReviewStore review{libraryServices(), &assetsStore, nullptr, nullptr};
};

} // namespace tavrin::test
