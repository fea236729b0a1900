#pragma once

#include <QStringList>
#include <cstdio>

// The figure sets of learn_bench; each prints "metric <name> <value> <unit>" lines.
namespace tavrin::bench {

inline void metric(const char* name, double value, const char* unit) {
    std::printf("metric %s %.4f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Crop search, the nearest-example estimate and training against growing artifacts.
void runInterpretationAndTrainingFigures(const QStringList& arguments);

} // namespace tavrin::bench
