#pragma once

#include "BenchMetrics.h"

#include <QElapsedTimer>
#include <QSize>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// The figure sets of learn_bench; each prints "metric <name> <value> <unit>" lines.
namespace tavrin::bench {

struct LearnBenchOptions {
    int runs = 3;          // repetitions per figure; the median is reported
    int pipelineRuns = 1;  // the same for the 24-megapixel interpretation, which takes seconds a run
    int originals = 5000;  // size of the generated pairing library
    int edits = 2000;
};

// The median of `runs` timings of `step`, in milliseconds.
inline double medianMs(int runs, const std::function<void()>& step) {
    std::vector<double> times;
    for (int i = 0; i < std::max(runs, 1); ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Pairing a large library, and embeddings of a 24-megapixel JPEG.
void runPairingAndEmbeddingFigures(const LearnBenchOptions& options);
// Crop search, the nearest-example estimate and training against growing artifacts.
void runInterpretationAndTrainingFigures(const LearnBenchOptions& options);
// Interpreting one pair of a 24-megapixel DNG and a 6000 × 4000 JPEG edit, step by step.
void runInterpretationPipelineFigures(const LearnBenchOptions& options);
struct StyleBenchOptions {
    int pairs = 10;                // pairs trained into each edit's profile
    QSize size{6000, 4000};        // of the generated originals
};
// How strongly a profile trained on the program's own edits applies them.
void runStyleExposureFigures(const StyleBenchOptions& options);

} // namespace tavrin::bench
