#pragma once

#include "rendering/kernels/MetalDevelopColorService.h"
#include "rendering/kernels/MetalDevelopExposureService.h"
#include "rendering/kernels/MetalDevelopLevelsService.h"
#include "rendering/kernels/MetalDevelopNoiseService.h"
#include "rendering/kernels/MetalDevelopPresenceService.h"
#include "rendering/kernels/MetalDevelopSharpenService.h"
#include "rendering/kernels/MetalDevelopToneService.h"

#include <memory>
#include <mutex>

namespace tavrin {

// The seven pass objects of the develop chain. Each is created by the first render that needs
// it, under `serviceLock`, and then lives as long as this holder; the lock guards only that
// check-create-take, never a pass run, so renders on many threads share the objects (which
// hold no mutable state).
class DevelopPassServices {
public:
    MetalDevelopColorService& metalColorService() { return get(colorService_); }
    MetalDevelopExposureService& metalExposureService() { return get(exposureService_); }
    MetalDevelopLevelsService& metalLevelsService() { return get(levelsService_); }
    MetalDevelopNoiseService& metalNoiseService() { return get(noiseService_); }
    MetalDevelopPresenceService& metalPresenceService() { return get(presenceService_); }
    MetalDevelopSharpenService& metalSharpenService() { return get(sharpenService_); }
    MetalDevelopToneService& metalToneService() { return get(toneService_); }

    // How many of the seven have been created so far.
    int createdCount() const;

private:
    template <class Service>
    Service& get(std::unique_ptr<Service>& field) {
        std::lock_guard lock(serviceLock_);
        if (!field) {
            field = std::make_unique<Service>();
        }
        return *field;
    }

    mutable std::mutex serviceLock_;
    std::unique_ptr<MetalDevelopColorService> colorService_;
    std::unique_ptr<MetalDevelopExposureService> exposureService_;
    std::unique_ptr<MetalDevelopLevelsService> levelsService_;
    std::unique_ptr<MetalDevelopNoiseService> noiseService_;
    std::unique_ptr<MetalDevelopPresenceService> presenceService_;
    std::unique_ptr<MetalDevelopSharpenService> sharpenService_;
    std::unique_ptr<MetalDevelopToneService> toneService_;
};

} // namespace tavrin
