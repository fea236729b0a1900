// Times each develop pass on a full-size float image against a plain copy over the same
// buffers (the memory-bandwidth floor), with all cores and with one.
//
//   passes_bench [--width W] [--height H] [--repeat N] [--single-core-too 0|1] [--only PREFIX]
//
// input_* times the render's input on a camera decode kept in memory: white balance, exposure and
// the default look, per pixel in one go, as every render of a camera file starts.
// chain_all_passes runs the input and all six passes after it with every adjustment away from
// neutral, and is compared with the sum of the same seven runs, each alone on the test card.
// Every ratio is a time ratio: the step's or the chain's time over the other's, lower is better.

#include "BenchMetrics.h"
#include "rendering/RenderSource.h"
#include "rendering/kernels/DevelopPassFrame.h"
#include "rendering/kernels/DevelopColorPass.h"
#include "rendering/kernels/DevelopLevelsPass.h"
#include "rendering/kernels/DevelopNoisePass.h"
#include "rendering/kernels/DevelopPresencePass.h"
#include "rendering/kernels/DevelopSharpenPass.h"
#include "rendering/kernels/DevelopTonePass.h"
#include "rendering/kernels/ParallelRows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace tavrin;

namespace {

struct Options {
    int width = 6000;
    int height = 4000;
    int repeat = 5;
    bool singleCore = true;
    std::string only; // run only the passes whose name starts with this
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--only") {
            options.only = argv[i + 1];
            continue;
        }
        const int value = std::atoi(argv[i + 1]);
        if (name == "--width")
            options.width = value;
        else if (name == "--height")
            options.height = value;
        else if (name == "--repeat")
            options.repeat = std::max(1, value);
        else if (name == "--single-core-too")
            options.singleCore = value != 0;
    }
    return options;
}

// A photograph-like test card: smooth gradients, some fine texture and a little noise.
RgbaImagePtr makeInput(int width, int height) {
    auto image = RgbaImage::create(width, height);
    parallelForRows(height, kAllPassThreads, 16, [&](int first, int end) {
        unsigned state = 12345u + static_cast<unsigned>(first) * 7919u;
        for (int y = first; y < end; ++y) {
            float* row = image->row(y);
            for (int x = 0; x < width; ++x) {
                state = state * 1664525u + 1013904223u;
                const float noise = static_cast<float>(state >> 8) / 16777216.0f * 0.04f - 0.02f;
                const float u = static_cast<float>(x) / width, v = static_cast<float>(y) / height;
                const float texture = 0.05f * std::sin(x * 0.7f) * std::cos(y * 0.3f);
                row[4 * x] = 0.15f + 0.7f * u * v + texture + noise;
                row[4 * x + 1] = 0.25f + 0.5f * v + noise;
                row[4 * x + 2] = 0.6f - 0.4f * u + texture;
                row[4 * x + 3] = 1.0f;
            }
        }
    });
    return image;
}

// The test card as a camera decode in memory (16-bit camera values, the fourth sample unused), the
// start of every render of a camera file.
std::shared_ptr<const RenderSource> makeCameraSource(const RgbaImage& card) {
    RawCameraDecode decode;
    decode.width = card.width();
    decode.height = card.height();
    decode.pixels = std::make_shared<PooledBuffer>(
        ImageBufferPool::shared().acquire(std::size_t(card.width()) * std::size_t(card.height()) * 2));
    quint16* samples = reinterpret_cast<quint16*>(decode.pixels->data());
    parallelForRows(card.height(), kAllPassThreads, 16, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const float* row = card.row(y);
            quint16* out = samples + std::size_t(y) * std::size_t(card.width()) * 4;
            for (int i = 0; i < card.width() * 4; ++i) {
                // The card is the look's picture: its camera values lie below the default lift.
                out[i] = static_cast<quint16>(std::clamp(row[i] * 0.4f, 0.0f, 1.0f) * 65535.0f);
            }
        }
    });
    return RenderSource::fromCameraDecode(std::move(decode), RawColorInfo{});
}

// Best of N runs, in milliseconds; the best run is the one least disturbed by the machine.
double bestMs(int repeat, const std::function<void()>& run) {
    run(); // warm the buffer pool and the caches
    double best = 1e300;
    for (int i = 0; i < repeat; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto end = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(end - start).count());
    }
    return best;
}

struct Pass {
    std::string name;
    std::function<RgbaImagePtr(const RgbaImagePtr&, int)> run;
};

} // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const int cores = resolvePassThreads(kAllPassThreads);
    std::printf("passes_bench: %d x %d float RGBA (%.0f MB), %d cores, best of %d\n", options.width, options.height,
                options.width * double(options.height) * 16 / 1e6, cores, options.repeat);

    const RgbaImagePtr input = makeInput(options.width, options.height);

    const std::shared_ptr<const RenderSource> camera = makeCameraSource(*input);
    const DevelopTonePass tone;
    const DevelopLevelsPass levels;
    const DevelopColorPass color;
    const DevelopNoisePass noise;
    const DevelopSharpenPass sharpen;
    const DevelopPresencePass presence;

    // Every adjustment away from neutral, in the order of the render chain.
    const std::vector<Pass> chainSteps = {
        {"input", [&](const RgbaImagePtr&, int t) { return camera->input(300, 5, 0.5, 1, t); }},
        {"tone", [&](const RgbaImagePtr& in, int t) { return tone.apply(in, -30, 30, t); }},
        {"levels", [&](const RgbaImagePtr& in, int t) { return levels.apply(in, 5, 10, t); }},
        {"color", [&](const RgbaImagePtr& in, int t) { return color.apply(in, 20, 1.1, t); }},
        {"noise", [&](const RgbaImagePtr& in, int t) { return noise.apply(in, 20, 20, t); }},
        {"sharpen", [&](const RgbaImagePtr& in, int t) { return sharpen.renderTexture(in, 200, 0.5, 80, 0, t).texture; }},
        {"presence", [&](const RgbaImagePtr& in, int t) { return presence.apply(in, 20, 20, t); }},
    };
    auto chain = [&](const RgbaImagePtr& in, int t) {
        RgbaImagePtr image = in;
        for (const Pass& step : chainSteps) {
            image = step.run(image, t);
        }
        return image;
    };

    const std::vector<Pass> passes = {
        {"input_default", [&](const RgbaImagePtr&, int t) { return camera->input(0, 0, 0.5, 1, t); }},
        {"input_strong", [&](const RgbaImagePtr&, int t) { return camera->input(-1500, 40, 3, 1, t); }},
        {"levels_default", [&](const RgbaImagePtr& in, int t) { return levels.apply(in, 10, 10, t); }},
        {"levels_strong", [&](const RgbaImagePtr& in, int t) { return levels.apply(in, 60, 50, t); }},
        {"color_default", [&](const RgbaImagePtr& in, int t) { return color.apply(in, 20, 1.1, t); }},
        {"color_strong", [&](const RgbaImagePtr& in, int t) { return color.apply(in, 100, 1.5, t); }},
        {"noise_default", [&](const RgbaImagePtr& in, int t) { return noise.apply(in, 20, 20, t); }},
        {"noise_strong", [&](const RgbaImagePtr& in, int t) { return noise.apply(in, 100, 100, t); }},
        {"tone_default", [&](const RgbaImagePtr& in, int t) { return tone.apply(in, -30, 30, t); }},
        {"tone_strong", [&](const RgbaImagePtr& in, int t) { return tone.apply(in, -100, 100, t); }},
        {"sharpen_default",
         [&](const RgbaImagePtr& in, int t) { return sharpen.renderTexture(in, 200, 0.5, 80, 0, t).texture; }},
        {"sharpen_strong",
         [&](const RgbaImagePtr& in, int t) { return sharpen.renderTexture(in, 1000, 3, 100, 100, t).texture; }},
        {"presence_default", [&](const RgbaImagePtr& in, int t) { return presence.apply(in, 20, 20, t); }},
        {"presence_strong", [&](const RgbaImagePtr& in, int t) { return presence.apply(in, 100, 100, t); }},
    };

    std::vector<std::string> metrics;
    auto metric = [&](const std::string& name, double value, const char* unit) {
        metrics.push_back(bench::metricLine(name, value, unit));
    };

    std::vector<int> threadCounts = {kAllPassThreads};
    if (options.singleCore && cores > 1) {
        threadCounts.push_back(1);
    }
    for (const int threads : threadCounts) {
        const std::string suffix = threads == kAllPassThreads ? "_all" : "_one";
        // The floor: a new pooled image filled by a plain copy of the input, as a pass does.
        const double floor = bestMs(options.repeat, [&] {
            auto copy = RgbaImage::create(input->width(), input->height());
            copyPixels(input->view(), copy->view(), threads);
        });
        std::printf("%-22s %-4s %9.1f ms\n", "copy", suffix.c_str() + 1, floor);
        metric("copy" + suffix + "_ms", floor, "ms");
        for (const Pass& pass : passes) {
            if (pass.name.rfind(options.only, 0) != 0) {
                continue;
            }
            const double ms = bestMs(options.repeat, [&] { pass.run(input, threads); });
            std::printf("%-22s %-4s %9.1f ms  %6.2f x copy\n", pass.name.c_str(), suffix.c_str() + 1, ms, ms / floor);
            metric(pass.name + suffix + "_ms", ms, "ms");
            metric(pass.name + suffix + "_time_ratio_vs_copy", ms / floor, "x");
        }
        if (std::string("chain_all_passes").rfind(options.only, 0) == 0) {
            // The chain against its own steps run alone on the test card: what running them one
            // after another costs beyond the passes themselves.
            double sum = 0;
            std::vector<double> alone;
            for (const Pass& step : chainSteps) {
                alone.push_back(bestMs(options.repeat, [&] { step.run(input, threads); }));
                sum += alone.back();
            }
            const double chained = bestMs(options.repeat, [&] { chain(input, threads); });
            // Each step inside the chain (best of the runs), beside the same step alone: the step
            // that costs more on its predecessor's output than on the test card shows here.
            std::vector<double> inChain(chainSteps.size(), 1e300);
            for (int run = 0; run < options.repeat; ++run) {
                RgbaImagePtr image = input;
                for (size_t i = 0; i < chainSteps.size(); ++i) {
                    const auto start = std::chrono::steady_clock::now();
                    image = chainSteps[i].run(image, threads);
                    const auto end = std::chrono::steady_clock::now();
                    inChain[i] = std::min(inChain[i], std::chrono::duration<double, std::milli>(end - start).count());
                }
            }
            for (size_t i = 0; i < chainSteps.size(); ++i) {
                std::printf("  %-20s %-4s %9.1f ms in the chain, %9.1f ms alone\n", chainSteps[i].name.c_str(),
                            suffix.c_str() + 1, inChain[i], alone[i]);
                metric("chain_step_" + chainSteps[i].name + suffix + "_time_ratio_vs_alone", inChain[i] / alone[i], "x");
            }
            std::printf("%-22s %-4s %9.1f ms  %6.2f x its passes alone (%.1f ms)\n", "chain_all_passes",
                        suffix.c_str() + 1, chained, chained / sum, sum);
            metric("chain_all_passes" + suffix + "_ms", chained, "ms");
            metric("chain_passes_alone" + suffix + "_ms", sum, "ms");
            metric("chain_all_passes" + suffix + "_time_ratio_vs_passes_alone", chained / sum, "x");
        }
    }
    for (const auto& line : metrics) {
        std::puts(line.c_str());
    }
    return 0;
}
