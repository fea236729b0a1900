#pragma once

#include "learn/data/LearnDocument.h"

#include <QList>
#include <QString>
#include <optional>

// Decides, for every edited file of the Learn library, which original it was most likely made
// from, from the indexed records alone (names, sequence numbers, file dates, folders).
namespace tavrin {

struct LearnPairingResult {
    // The kept candidates first, in their previous order, then one new candidate per edited file
    // paired in this run, in file-list order.
    QList<LearnPairCandidate> pairCandidates;
    // Only the conflicts raised in this run.
    QList<LearnConflict> conflicts;
    // Distinct originals claimed at the end of the run.
    qint64 acceptedPairCount = 0;

    bool operator==(const LearnPairingResult& other) const = default;
};

// Pure and stateless: may run on any thread.
class LearnPairingService {
public:
    static constexpr int exactNameScore = 100;
    static constexpr int normalizedNameScore = 88;
    static constexpr int containedNameScore = 70;
    static constexpr int sequenceNumberBonus = 30;
    static constexpr int captureWithin5sBonus = 25;
    static constexpr int captureWithin30sBonus = 12;
    static constexpr int captureWithin120sBonus = 4;
    static constexpr int sameFolderBonus = 8;
    static constexpr int minimumCandidateScore = 1;
    static constexpr int unambiguousScore = 80;
    static constexpr int unambiguousLead = 12;
    static constexpr int lowConfidenceMaximumScore = 87;
    static constexpr int maximumCandidates = 5;

    // Keeps the existing candidates that still name present files and are not ignored, then pairs
    // every other edited file below one of the workspace's source folders (a plain prefix test)
    // against the originals nobody has claimed. Never fails.
    LearnPairingResult pair(const QList<LearnFileRecord>& files, const LearnPairingWorkspace& workspace,
                            const QList<LearnPairCandidate>& existingCandidates) const;

    // Gives the pairs and conflicts that a run made afresh the identifiers they had before the run,
    // so that results and the user's view of them stay attached: a new candidate takes the
    // identifier of the previous candidate of the same edited file when that one chose the same
    // original (or also none), and a new conflict takes the identifier of the previous conflict of
    // the same edited file and kind. Each identifier is given out once, and never one that a kept
    // candidate still holds.
    static void keepIdentities(LearnPairingResult& result, const QList<LearnPairCandidate>& previousCandidates,
                               const QList<LearnConflict>& previousConflicts);

    // The conflict raised for an edited file whose best original scored `best` (and the next one
    // `runnerUp`, when there is one): the best already claimed in this run, then an ambiguous
    // pairing (best below 80 or a lead below 12), then a low confidence (best at most 87); none for
    // a clear match.
    static std::optional<LearnConflictKind> conflictKind(int best, std::optional<int> runnerUp, bool bestClaimed);

    // 0…163; the same whichever record is passed first.
    static int score(const LearnFileRecord& original, const LearnFileRecord& edited);

    // The name with the first matching edit suffix removed once ("_edited" before "_edit");
    // case is left as it is.
    static QString normalizedBaseName(const QString& baseName);

    // The reason stored with a candidate: exact name, sequence number or heuristic match, with
    // the score held within 0…100 as a percentage.
    static QString matchReason(const LearnFileRecord& original, const LearnFileRecord& edited, int score);

    // The last path component of the record's file path without its final extension.
    static QString baseName(const LearnFileRecord& record);
};

} // namespace tavrin
