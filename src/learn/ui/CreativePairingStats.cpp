/*
 * Computes the pairing overview counts in one pass when the struct is constructed. Matched
 * candidates are sorted into confidence buckets, and conflicts are split into listed conflicts and
 * unmatched files. Each count becomes a pill only when it is at least 1. The static helpers filter
 * the workspace lists in order and are used by the constructor as well.
 */
#include "learn/ui/CreativePairingStats.h"

#include "learn/ui/LearnViewFormatting.h"
#include "widgets/SharedColors.h"

namespace tavrin {

namespace {
// The colour of the 50-74% bucket.
const QColor kMint = QColor::fromRgbF(0.0f, 0.78f, 0.75f);
} // namespace

CreativePairingStats::CreativePairingStats(const LearnPairingWorkspace& workspace) {
    const QList<LearnPairCandidate> matched = matchedPairs(workspace);
    int high = 0, upper = 0, lower = 0, low = 0;
    for (const LearnPairCandidate& candidate : matched) {
        // Confidence is a fraction, turned into a whole percent before bucketing. For example, 0.6
        // gives 60 and lands in "50-74%".
        const qint64 p = learnview::roundHalfAway(candidate.confidence * 100.0);
        // A candidate under 1% still counts toward "Matched" but falls in no bucket, so the
        // buckets can add up to less than Matched.
        if (p < 1) {
            continue;
        }
        if (p >= 75) {
            ++high;
        } else if (p >= 50) {
            ++upper;
        } else if (p >= 25) {
            ++lower;
        } else {
            ++low;
        }
    }
    const auto add = [](QList<Pill>& row, const QString& title, qsizetype value, const QColor& color) {
        // Zero counts produce no pill at all, so a row may hold fewer pills than it has titles.
        if (value >= 1) {
            row.append(Pill{QUuid::createUuid(), title, static_cast<int>(value), color});
        }
    };
    add(firstRowPills, QStringLiteral("Matched"), matched.size(), SharedColors::green());
    add(firstRowPills, QStringLiteral("75%+"), high, SharedColors::green());
    add(firstRowPills, QStringLiteral("50-74%"), upper, kMint);
    add(firstRowPills, QStringLiteral("25-49%"), lower, SharedColors::orange());
    add(firstRowPills, QStringLiteral("<25%"), low, SharedColors::red());
    // Each conflict lands in exactly one of these two pills, because the two helpers split the
    // list on missingRaw.
    add(scorePills, QStringLiteral("Conflicts"), listedConflicts(workspace).size(), SharedColors::orange());
    add(scorePills, QStringLiteral("Unmatched"), unmatchedFiles(workspace).size(), SharedColors::red());
}

QList<LearnPairCandidate> CreativePairingStats::matchedPairs(const LearnPairingWorkspace& workspace) {
    QList<LearnPairCandidate> matched;
    for (const LearnPairCandidate& candidate : workspace.pairCandidates) {
        // Any candidate with a raw file id counts as matched, whatever its status.
        if (candidate.rawFileID) {
            matched.append(candidate);
        }
    }
    return matched;
}

QList<LearnConflict> CreativePairingStats::listedConflicts(const LearnPairingWorkspace& workspace) {
    QList<LearnConflict> listed;
    for (const LearnConflict& conflict : workspace.conflicts) {
        if (conflict.kind != LearnConflictKind::missingRaw) {
            listed.append(conflict);
        }
    }
    return listed;
}

QList<LearnConflict> CreativePairingStats::unmatchedFiles(const LearnPairingWorkspace& workspace) {
    QList<LearnConflict> unmatched;
    for (const LearnConflict& conflict : workspace.conflicts) {
        if (conflict.kind == LearnConflictKind::missingRaw) {
            unmatched.append(conflict);
        }
    }
    return unmatched;
}

} // namespace tavrin
