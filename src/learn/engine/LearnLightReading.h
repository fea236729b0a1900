#pragma once

#include "learn/engine/LearnImageAnalysis.h"

#include <functional>
#include <optional>

namespace tavrin {

// A white balance and an exposure, as develop sets them: offsets from the as-shot balance in
// kelvin and tint (positive towards magenta), and the Exposure adjustment in EV.
struct LearnLightSetting {
    double temperatureOffsetK = 0;
    double tint = 0;
    double exposureEV = 0;

    bool operator==(const LearnLightSetting& other) const = default;
};

// How finely the original is rendered: quickly (reduced before the look to about the preview's
// scale), or the finest the file's decode allows.
enum class LearnRenderDetail { quick, finest };

// The original rendered by the program at a setting, as a sample of the region the edit shows
// made the way the edit's sample is made. None for `finest` when the quick renders are as fine.
using LearnOriginalRender =
    std::function<std::optional<LearnPixelSample>(const LearnLightSetting& setting, LearnRenderDetail detail)>;

// Reads what an edit did to the light of its original against the program's own response: the
// setting whose render of the original has the edit's light (LearnImageAnalysis::lightDifference
// of the two is nought). An edit made in the program from its render of the original is read
// back as its own white balance and exposure, however the camera's colours turn a kelvin into
// channel gains and whatever the look does to the highlights; the same holds for an ordinary
// image, whose balance the program moves in its own way.
//
// The setting is found as a root: renders one step warmer and one step towards magenta from the
// as-shot balance give the first response of the difference to them (an exposure changes the
// luminance alone, by its own EV), and each further render at the next estimate corrects it
// (Broyden), within the develop ranges, until the setting stops moving; about six quick renders.
// A render reduced before the look averages light that the edit's own scaling averages after it,
// which shifts the difference where a picture holds fine detail or noise: renders as fine as the
// decode allows, at the setting found, move it on by the response to what they still differ by.
class LearnLightReading {
public:
    // None when too little of the edit and the render lies on the straight part of the look to
    // tell, or when the response cannot tell the offsets apart. Throws what `render` throws.
    static std::optional<LearnLightSetting> read(const LearnOriginalRender& render, const LearnPixelSample& edited);

    // The quick and the finest renders `read` makes at most.
    static constexpr int kMaximumRenders = 10;
    static constexpr int kMaximumFinestRenders = 3;
};

} // namespace tavrin
