#pragma once

#include "learn/data/LearnDocument.h"
#include "learn/data/LearnInterpretationResult.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <array>
#include <optional>

// The numbers and texts the Learn sections compute from store state, kept apart from the widgets
// so that they are tested directly.
namespace tavrin::learnview {

// The names a list of files is shown by: each file's name, and for files sharing a name as many
// trailing folders of their paths as tell them apart ("2024/A/IMG_1.dng", "2024/B/IMG_1.dng").
// Files whose whole paths are equal show the whole path.
QStringList distinguishingFileNames(const QList<LearnFileRecord>& files);

// The nearest integer, halves away from zero.
qint64 roundHalfAway(double value);

// "<n><word>" with "s" appended unless n is 1: (1, " trained photo") gives "1 trained photo".
QString countText(qint64 count, const QString& singular);

// The import percentage: current / max(total, 1) × 100 truncated toward zero, then "%".
QString truncatedPercentText(qint64 current, qint64 total);

// The two texts of a progress counts row: "current / max(total, 1)" and the rounded percentage.
QString progressCountsText(qint64 current, qint64 total);
QString progressPercentText(qint64 current, qint64 total);

// The training progress text: "max(total − current, 0) / total remaining".
QString remainingText(qint64 current, qint64 total);

// A pair's confidence badge: the clamped percentage shown and the palette colour index.
struct PairConfidenceBadge {
    int percent = 0;
    int colorIndex = 0;
};
PairConfidenceBadge pairConfidenceBadge(double confidence);
// The ten confidence colours, green (0) to red (9).
const std::array<QColor, 10>& pairConfidencePalette();

// The score bucket 0…10 (0 for a score at or below 0) and its colour; 9 and 10 share one.
int interpretationScoreBucket(double score);
QColor interpretationScoreColor(double score);
// "88%": the nearest integer and "%".
QString roundedPercentText(double percent);
// An adjustment estimate as a signed percentage: "+12%", "-5%", "+0%", "-0%".
QString adjustmentValueText(double value, bool forcePercentage = false);
// The preview height for a detail pane of that height: 0.74 × height, at least 540, at most 1080.
double previewHeight(double paneHeight);
// The name of an interpretation phase ("Idle", "Preparing", ...).
QString interpretationPhaseName(LearnInterpretationPhase phase);

// The browser's selection rule: none for an empty list, the selection while it is listed, else
// the last result.
std::optional<QUuid> syncedSelection(const QList<LearnInterpretationResult>& results,
                                     const std::optional<QUuid>& selection);
// The result shown for a selection: the selected one, else the last, else none.
std::optional<LearnInterpretationResult> displayedResult(const QList<LearnInterpretationResult>& results,
                                                         const std::optional<QUuid>& selection);
// The selection after Up (step −1) or Down (step +1); none for an empty list.
std::optional<QUuid> movedSelection(const QList<LearnInterpretationResult>& results,
                                    const std::optional<QUuid>& selection, int step);

} // namespace tavrin::learnview
