// learn_bench [--runs N] [--pipeline-runs N] [--quick] [--originals N] [--edits N] [--style]
//
// Figures of the Learn engine; see the comment at the top of each figure set's source. Each
// figure is the median of N runs (default 3; --quick runs each once); the interpretation of a
// 24-megapixel pair runs once unless --pipeline-runs asks for more. --style prints only the style
// figures (StyleExposureBench.cpp).
#include "LearnBenchFigures.h"
#include "LearnWorkflowBench.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tavrin::bench::LearnBenchOptions options;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quick")) {
            options.runs = 1;
            options.pipelineRuns = 1;
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--pipeline-runs")) {
            options.pipelineRuns = std::max(1, args[++i].toInt());
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--runs")) {
            options.runs = std::max(1, args[++i].toInt());
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--originals")) {
            options.originals = std::max(0, args[++i].toInt());
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--edits")) {
            options.edits = std::max(0, args[++i].toInt());
        } else if (args[i] == QLatin1String("--style")) {
            tavrin::bench::runStyleExposureFigures();
            return 0;
        }
    }
    tavrin::bench::runPairingAndEmbeddingFigures(options);
    tavrin::bench::runInterpretationAndTrainingFigures(options);
    tavrin::bench::runInterpretationPipelineFigures(options);
    tavrin::bench::runStyleExposureFigures();
    tavrin::bench::runLearnWorkflowFigures({options.runs});
    return 0;
}
