#include "learn/engine/LearnLightReading.h"

#include "core/DevelopAdjustments.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tavrin {

namespace {

// The search works in steps of these sizes, so that one unit of each moves the picture about as
// much: the first response is read one step away, and a setting is found when its last move was
// under kSettled of a step in each.
constexpr double kTemperatureStepK = 400;
constexpr double kTintStep = 10;
constexpr double kExposureStepEV = 0.5;
constexpr double kSettled = 0.005;

using Vector = std::array<double, 3>;
using Matrix = std::array<Vector, 3>; // rows

Vector difference(const LearnLightDifference& d) {
    return {d.redGreen, d.blueGreen, d.exposureEV};
}

LearnLightSetting settingAt(const Vector& u) {
    return {clamp(DevelopAdjustmentField::temperatureOffsetK, u[0] * kTemperatureStepK),
            clamp(DevelopAdjustmentField::tint, u[1] * kTintStep),
            clamp(DevelopAdjustmentField::exposureEV, u[2] * kExposureStepEV)};
}

Vector stepsOf(const LearnLightSetting& s) {
    return {s.temperatureOffsetK / kTemperatureStepK, s.tint / kTintStep, s.exposureEV / kExposureStepEV};
}

double determinant(const Matrix& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// x with m · x = v (Cramer's rule), none when m cannot tell its columns apart.
std::optional<Vector> solve(const Matrix& m, const Vector& v) {
    const double det = determinant(m);
    double scale = 0;
    for (const Vector& row : m) {
        for (double value : row) {
            scale = std::max(scale, std::abs(value));
        }
    }
    if (!std::isfinite(det) || !(std::abs(det) > 1e-9 * scale * scale * scale)) {
        return std::nullopt;
    }
    Vector x{};
    for (std::size_t c = 0; c < 3; ++c) {
        Matrix replaced = m;
        for (std::size_t r = 0; r < 3; ++r) {
            replaced[r][c] = v[r];
        }
        x[c] = determinant(replaced) / det;
    }
    return x;
}

double norm(const Vector& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

} // namespace

std::optional<LearnLightSetting> LearnLightReading::read(const LearnOriginalRender& render,
                                                         const LearnPixelSample& edited) {
    int renders = 0;
    // How far the edit's light lies from that of the original rendered at a setting.
    const auto differenceAt = [&](const Vector& u, LearnRenderDetail detail) -> std::optional<Vector> {
        const std::optional<LearnPixelSample> made = render(settingAt(u), detail);
        const std::optional<LearnLightDifference> d =
            made ? LearnImageAnalysis::lightDifference(*made, edited) : std::nullopt;
        return d ? std::optional<Vector>(difference(*d)) : std::nullopt;
    };
    const auto quickDifferenceAt = [&](const Vector& u) {
        ++renders;
        return differenceAt(u, LearnRenderDetail::quick);
    };

    Vector u{0, 0, 0};
    const std::optional<Vector> start = quickDifferenceAt(u);
    if (!start) {
        return std::nullopt;
    }
    Vector f = *start;
    // The first response: one step warmer, one step towards magenta; an exposure scales the
    // light on the straight part, so it moves the luminance by its own EV and no ratio.
    Matrix response{};
    for (std::size_t c = 0; c < 2; ++c) {
        Vector step{0, 0, 0};
        step[c] = 1;
        const std::optional<Vector> moved = quickDifferenceAt(step);
        if (!moved) {
            return std::nullopt;
        }
        for (std::size_t r = 0; r < 3; ++r) {
            response[r][c] = (*moved)[r] - f[r];
        }
    }
    response[0][2] = 0;
    response[1][2] = 0;
    response[2][2] = -kExposureStepEV;
    const Matrix firstResponse = response;

    // The setting where the response says the difference `there` (at `at`) is nought.
    const auto nextSetting = [&response](const Vector& at, const Vector& there) -> std::optional<Vector> {
        const std::optional<Vector> newton = solve(response, {-there[0], -there[1], -there[2]});
        if (!newton) {
            return std::nullopt;
        }
        return stepsOf(settingAt({at[0] + (*newton)[0], at[1] + (*newton)[1], at[2] + (*newton)[2]}));
    };
    const auto settles = [](const Vector& from, const Vector& to) {
        return std::max({std::abs(to[0] - from[0]), std::abs(to[1] - from[1]), std::abs(to[2] - from[2])}) < kSettled;
    };

    bool settled = false;
    while (renders < kMaximumRenders) {
        const std::optional<Vector> next = nextSetting(u, f);
        if (!next) {
            return std::nullopt;
        }
        if (settles(u, *next)) {
            u = *next;
            settled = true;
            break;
        }
        const std::optional<Vector> there = quickDifferenceAt(*next);
        if (!there) {
            break; // the last setting read stands
        }
        // Broyden's update: the response corrected by what the move did.
        const Vector moved{(*next)[0] - u[0], (*next)[1] - u[1], (*next)[2] - u[2]};
        const double length = moved[0] * moved[0] + moved[1] * moved[1] + moved[2] * moved[2];
        for (std::size_t r = 0; r < 3; ++r) {
            const double predicted = response[r][0] * moved[0] + response[r][1] * moved[1] + response[r][2] * moved[2];
            const double error = ((*there)[r] - f[r]) - predicted;
            for (std::size_t c = 0; c < 3; ++c) {
                response[r][c] += error * moved[c] / length;
            }
        }
        u = *next;
        f = *there;
    }
    // Out of renders far from the edit's light: the search did not find it.
    if (!settled && norm(f) > 0.05) {
        return std::nullopt;
    }

    // The finest renders correct what the quick renders' reduction shifted, each by the first
    // response to what remains: it was read from whole steps, where the later corrections follow
    // moves so small that the 8-bit places' own steps weigh in them.
    response = firstResponse;
    for (int fine = 0; fine < kMaximumFinestRenders; ++fine) {
        const std::optional<Vector> there = differenceAt(u, LearnRenderDetail::finest);
        const std::optional<Vector> next = there ? nextSetting(u, *there) : std::nullopt;
        if (!next) {
            break;
        }
        const bool done = settles(u, *next);
        u = *next;
        if (done) {
            break;
        }
    }
    return settingAt(u);
}

} // namespace tavrin
