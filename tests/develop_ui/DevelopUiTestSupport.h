#pragma once

#include "develop/DevelopTestSupport.h"
#include "review/PreviewImageSource.h"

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

} // namespace tavrin::test
