#pragma once

#include "core/DevelopAdjustments.h"

#include <QSize>
#include <QUuid>
#include <cstddef>

namespace tavrin {

// One render of the develop canvas: the asset, its adjustments, the two switches that change
// what is rendered, and the size a frame during a slider drag is reduced to (empty: the full
// render). Two requests are equal when all five are; the adjustments compare numerically.
struct DevelopCanvasRenderRequest {
    QUuid assetID;
    DevelopAdjustments adjustments;
    bool isShowingOriginalRender = false;
    bool isEditingCrop = false;
    QSize maximumSize;

    bool operator==(const DevelopCanvasRenderRequest& other) const = default;
};
size_t hashValue(const DevelopCanvasRenderRequest& request) noexcept;

} // namespace tavrin
