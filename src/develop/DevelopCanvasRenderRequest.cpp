/*
 * Hashes a canvas render request over the same five fields that its defaulted equality compares,
 * with the size entering as width and then height.
 */
#include "develop/DevelopCanvasRenderRequest.h"

#include "core/Hashing.h"

namespace tavrin {

size_t hashValue(const DevelopCanvasRenderRequest& request) noexcept {
    size_t seed = hashValue(request.assetID);
    seed = hashCombine(seed, hashValue(request.adjustments));
    seed = hashCombine(seed, hashValue(request.isShowingOriginalRender));
    seed = hashCombine(seed, hashValue(request.isEditingCrop));
    seed = hashCombine(seed, hashValue(request.maximumSize.width()));
    return hashCombine(seed, hashValue(request.maximumSize.height()));
}

} // namespace tavrin
