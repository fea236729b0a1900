/*
 * Pure functions that turn Learn data into display names, percentages, colours and list
 * selections, with no widget state. The selection helpers share one id lookup: a missing or
 * unlisted selection falls back to the last result.
 */
#include "learn/ui/LearnViewFormatting.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace tavrin::learnview {

QStringList distinguishingFileNames(const QList<LearnFileRecord>& files) {
    QStringList names;
    QList<QStringList> parts;
    for (const LearnFileRecord& file : files) {
        names.append(file.fileName);
        // Components are split on '/' after separator normalisation, with empty parts dropped.
        QStringList components = QDir::fromNativeSeparators(file.filePath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // The path's last component must be the file name, so a depth of 1 always equals the plain
        // name.
        if (components.isEmpty() || components.last() != file.fileName) {
            components.append(file.fileName);
        }
        parts.append(components);
    }
    const auto suffix = [&](qsizetype index, qsizetype depth) {
        const QStringList& components = parts[index];
        const qsizetype count = std::min(depth, components.size());
        return components.mid(components.size() - count).join(QLatin1Char('/'));
    };
    // This is a quadratic scan over all pairs. Only names that another file also carries are
    // lengthened.
    for (qsizetype i = 0; i < files.size(); ++i) {
        bool shared = false;
        for (qsizetype j = 0; j < files.size() && !shared; ++j) {
            shared = j != i && files[j].fileName == files[i].fileName;
        }
        if (!shared) {
            continue;
        }
        // The shortest tail of the path that no other file of the same name ends with.
        for (qsizetype depth = 2; depth <= parts[i].size(); ++depth) {
            const QString tail = suffix(i, depth);
            bool unique = true;
            for (qsizetype j = 0; j < files.size() && unique; ++j) {
                unique = j == i || files[j].fileName != files[i].fileName || suffix(j, depth) != tail;
            }
            // The name is assigned before the uniqueness test, so when no depth tells the files
            // apart, the deepest tail (the whole path) remains.
            names[i] = tail;
            if (unique) {
                break;
            }
        }
    }
    return names;
}

qint64 roundHalfAway(double value) {
    // NaN and infinities give 0 instead of being cast to an integer.
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<qint64>(std::round(value)); // std::round takes halves away from zero
}

QString countText(qint64 count, const QString& singular) {
    // A count of 0 is also pluralised: (0, " photo") gives "0 photos".
    return QString::number(count) + singular + (count == 1 ? QString() : QStringLiteral("s"));
}

QString truncatedPercentText(qint64 current, qint64 total) {
    // A total at or below 0 divides by 1. Example: 2 of 3 gives 66.67, which is truncated to
    // "66%".
    const double ratio = static_cast<double>(current) / static_cast<double>(std::max<qint64>(total, 1));
    return QString::number(static_cast<qint64>(std::trunc(ratio * 100.0))) + QStringLiteral("%");
}

QString progressCountsText(qint64 current, qint64 total) {
    return QString::number(current) + QStringLiteral(" / ") + QString::number(std::max<qint64>(total, 1));
}

QString progressPercentText(qint64 current, qint64 total) {
    const double ratio = static_cast<double>(current) / static_cast<double>(std::max<qint64>(total, 1));
    // Same ratio as above but rounded: 2 of 3 gives "67%".
    return QString::number(roundHalfAway(ratio * 100.0)) + QStringLiteral("%");
}

QString remainingText(qint64 current, qint64 total) {
    // Only the remaining count is clamped; the total is shown as passed.
    return QString::number(std::max<qint64>(total - current, 0)) + QStringLiteral(" / ") + QString::number(total) +
           QStringLiteral(" remaining");
}

// Example: 0.904 gives p 90 and index (100−90)/10 = 1. Any p of 91 or more gives index 0. A p of
// −20 clamps c to 0 and gives min(10, 9) = 9. Values above 1 show as 100.
PairConfidenceBadge pairConfidenceBadge(double confidence) {
    const qint64 p = roundHalfAway(confidence * 100.0);
    const int c = static_cast<int>(std::clamp<qint64>(p, 0, 100));
    const int index = p >= 91 ? 0 : std::min((100 - c) / 10, 9);
    return {c, index};
}

const std::array<QColor, 10>& pairConfidencePalette() {
    static const std::array<QColor, 10> palette{
        QColor::fromRgbF(0.16f, 0.72f, 0.28f), QColor::fromRgbF(0.28f, 0.74f, 0.25f),
        QColor::fromRgbF(0.42f, 0.77f, 0.21f), QColor::fromRgbF(0.58f, 0.77f, 0.18f),
        QColor::fromRgbF(0.76f, 0.75f, 0.14f), QColor::fromRgbF(0.88f, 0.63f, 0.12f),
        QColor::fromRgbF(0.92f, 0.49f, 0.11f), QColor::fromRgbF(0.90f, 0.35f, 0.11f),
        QColor::fromRgbF(0.84f, 0.22f, 0.12f), QColor::fromRgbF(0.76f, 0.14f, 0.12f)};
    return palette;
}

int interpretationScoreBucket(double score) {
    // A negative score or NaN fails `score > 0` and lands in bucket 0.
    if (!(score > 0)) { // also NaN
        return 0;
    }
    // Example: 45 gives 4, 99.9 gives 9, and 100 or more is capped to 100 and gives 10.
    return static_cast<int>(std::min(score, 100.0) / 10.0);
}

QColor interpretationScoreColor(double score) {
    static const std::array<QColor, 10> ramp{
        QColor::fromRgbF(0.70f, 0.14f, 0.16f), QColor::fromRgbF(0.79f, 0.20f, 0.17f),
        QColor::fromRgbF(0.86f, 0.34f, 0.17f), QColor::fromRgbF(0.88f, 0.47f, 0.16f),
        QColor::fromRgbF(0.90f, 0.61f, 0.20f), QColor::fromRgbF(0.82f, 0.72f, 0.20f),
        QColor::fromRgbF(0.63f, 0.73f, 0.22f), QColor::fromRgbF(0.40f, 0.73f, 0.27f),
        QColor::fromRgbF(0.22f, 0.66f, 0.29f), QColor::fromRgbF(0.12f, 0.58f, 0.28f)};
    // Bucket 10 is clamped to 9, so scores of 90 and above share the last colour.
    return ramp[static_cast<size_t>(std::min(interpretationScoreBucket(score), 9))];
}

QString roundedPercentText(double percent) { return QString::number(roundHalfAway(percent)) + QStringLiteral("%"); }

QString adjustmentValueText(double value, bool forcePercentage) {
    // Any value ≥ 0 gets "+" unless `forcePercentage`, which drops the sign. Example: 0.123 gives
    // "+12%", and −0.004 gives "-0%".
    const QString sign = value >= 0 ? (forcePercentage ? QString() : QStringLiteral("+")) : QStringLiteral("-");
    return sign + QString::number(roundHalfAway(std::abs(value) * 100.0)) + QStringLiteral("%");
}

// Example: a 500 pane gives 370, raised to 540. A 2000 pane gives 1480, lowered to 1080.
double previewHeight(double paneHeight) { return std::max(std::min(0.74 * paneHeight, 1080.0), 540.0); }

QString interpretationPhaseName(LearnInterpretationPhase phase) {
    switch (phase) {
    case LearnInterpretationPhase::idle: return QStringLiteral("Idle");
    case LearnInterpretationPhase::preparing: return QStringLiteral("Preparing");
    case LearnInterpretationPhase::rendering: return QStringLiteral("Rendering");
    case LearnInterpretationPhase::comparing: return QStringLiteral("Comparing");
    case LearnInterpretationPhase::saving: return QStringLiteral("Saving");
    case LearnInterpretationPhase::ready: return QStringLiteral("Ready");
    case LearnInterpretationPhase::failed: return QStringLiteral("Failed");
    }
    // Reached only for a value outside the listed phases.
    return {};
}

namespace {
// Linear search by id. It returns −1 for no selection or an unlisted one.
qsizetype indexOf(const QList<LearnInterpretationResult>& results, const std::optional<QUuid>& id) {
    if (!id) {
        return -1;
    }
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (results[i].id == *id) {
            return i;
        }
    }
    return -1;
}
} // namespace

std::optional<QUuid> syncedSelection(const QList<LearnInterpretationResult>& results,
                                     const std::optional<QUuid>& selection) {
    if (results.isEmpty()) {
        return std::nullopt;
    }
    if (indexOf(results, selection) >= 0) {
        return selection;
    }
    return results.last().id;
}

std::optional<LearnInterpretationResult> displayedResult(const QList<LearnInterpretationResult>& results,
                                                         const std::optional<QUuid>& selection) {
    const qsizetype index = indexOf(results, selection);
    if (index >= 0) {
        return results[index];
    }
    if (results.isEmpty()) {
        return std::nullopt;
    }
    return results.last();
}

std::optional<QUuid> movedSelection(const QList<LearnInterpretationResult>& results,
                                    const std::optional<QUuid>& selection, int step) {
    if (results.isEmpty()) {
        return selection;
    }
    qsizetype index = indexOf(results, selection);
    if (index < 0) {
        index = results.size() - 1;
    }
    // With no listed selection the move starts from the last result. Example: with 3 results and
    // an unknown selection, step −1 gives index 1. From index 0, step −1 stays at 0. An empty list
    // returns the selection as passed.
    index = std::clamp<qsizetype>(index + step, 0, results.size() - 1);
    return results[index].id;
}

} // namespace tavrin::learnview
