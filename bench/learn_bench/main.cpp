// learn_bench [--quick]
//
// Figures of the Learn engine. --quick runs fewer repetitions.
#include "LearnBenchFigures.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tavrin::bench::runInterpretationAndTrainingFigures(app.arguments());
    return 0;
}
