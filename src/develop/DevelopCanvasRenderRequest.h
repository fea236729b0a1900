#pragma once

#include "core/DevelopAdjustments.h"

#include <QUuid>
#include <cstddef>

namespace tavrin {

// One render of the develop canvas: the asset, its adjustments, and the two switches that change
// what is rendered. Two requests are equal when all four are; the adjustments compare numerically.
struct DevelopCanvasRenderRequest {
    QUuid assetID;
    DevelopAdjustments adjustments;
    bool isShowingOriginalRender = false;
    bool isEditingCrop = false;

    bool operator==(const DevelopCanvasRenderRequest& other) const = default;
};
size_t hashValue(const DevelopCanvasRenderRequest& request) noexcept;

} // namespace tavrin
