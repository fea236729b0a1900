#pragma once

// The Learn store's figures (LearnWorkflowBench.cpp).
namespace tavrin::bench {

struct LearnWorkflowBenchOptions {
    int runs = 3;             // repetitions of the save and load figures; the median is reported
    int importFiles = 20000;  // files of the generated import
};

// Saving and loading a document of 7,000 files, 2,000 candidates with 5 originals each and 500
// conflicts; a Learn import of generated files through the store (count, scan, merge, trees)
// with the longest main-thread stall seen by a 16 ms heartbeat.
void runLearnWorkflowFigures(const LearnWorkflowBenchOptions& options);

} // namespace tavrin::bench
