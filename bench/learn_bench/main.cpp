// learn_bench [--runs N] [--pipeline-runs N] [--quick] [--originals N] [--edits N] [--style]
//             [--style-pairs N] [--style-size WxH]
//
// Figures of the Learn engine; see the comment at the top of each figure set's source. Each
// figure is the median of N runs (default 3; --quick runs each once); the interpretation of a
// 24-megapixel pair runs once unless --pipeline-runs asks for more. --style prints only the style
// figures (StyleExposureBench.cpp): --style-pairs pairs per edit (10) of --style-size originals
// (6000x4000); --quick makes them 3 pairs of 1200x800.
#include "LearnBenchFigures.h"
#include "LearnWorkflowBench.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    tavrin::bench::LearnBenchOptions options;
    tavrin::bench::StyleBenchOptions style;
    bool styleOnly = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quick")) {
            options.runs = 1;
            options.pipelineRuns = 1;
            style.pairs = 3;
            style.size = QSize(1200, 800);
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--pipeline-runs")) {
            options.pipelineRuns = std::max(1, args[++i].toInt());
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--runs")) {
            options.runs = std::max(1, args[++i].toInt());
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--originals")) {
            options.originals = std::max(0, args[++i].toInt());
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--edits")) {
            options.edits = std::max(0, args[++i].toInt());
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--style-pairs")) {
            style.pairs = std::max(1, args[++i].toInt());
        } else if (i + 1 < args.size() && args[i] == QLatin1String("--style-size")) {
            const QStringList sides = args[++i].split(QLatin1Char('x'));
            if (sides.size() == 2 && sides[0].toInt() >= 64 && sides[1].toInt() >= 64) {
                style.size = QSize(sides[0].toInt(), sides[1].toInt());
            }
        } else if (args[i] == QLatin1String("--style")) {
            styleOnly = true;
        }
    }
    if (styleOnly) {
        tavrin::bench::runStyleExposureFigures(style);
        return 0;
    }
    tavrin::bench::runPairingAndEmbeddingFigures(options);
    tavrin::bench::runInterpretationAndTrainingFigures(options);
    tavrin::bench::runInterpretationPipelineFigures(options);
    tavrin::bench::runStyleExposureFigures(style);
    tavrin::bench::runLearnWorkflowFigures({options.runs});
    return 0;
}
