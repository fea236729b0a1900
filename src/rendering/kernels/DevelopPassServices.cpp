#include "rendering/kernels/DevelopPassServices.h"

namespace tavrin {

int DevelopPassServices::createdCount() const {
    std::lock_guard lock(serviceLock_);
    return (colorService_ ? 1 : 0) + (exposureService_ ? 1 : 0) + (levelsService_ ? 1 : 0) + (noiseService_ ? 1 : 0)
           + (presenceService_ ? 1 : 0) + (sharpenService_ ? 1 : 0) + (toneService_ ? 1 : 0);
}

} // namespace tavrin
