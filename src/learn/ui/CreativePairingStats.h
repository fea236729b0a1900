#pragma once

#include "learn/data/LearnDocument.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUuid>

namespace tavrin {

// The counts of the pairing overview, computed from the workspace each time it is shown.
struct CreativePairingStats {
    struct Pill {
        QUuid id; // new at each computation
        QString title;
        int value = 0;
        QColor color;
    };

    explicit CreativePairingStats(const LearnPairingWorkspace& workspace);

    // "Matched" and the four confidence buckets; pills below 1 are left out.
    QList<Pill> firstRowPills;
    // "Conflicts" and "Unmatched"; pills below 1 are left out.
    QList<Pill> scorePills;

    // The lists of the section, in workspace order.
    // Candidates with an original found, whatever their status.
    static QList<LearnPairCandidate> matchedPairs(const LearnPairingWorkspace& workspace);
    // Conflicts the user reviews (not a missing original), resolved or not.
    static QList<LearnConflict> listedConflicts(const LearnPairingWorkspace& workspace);
    // Edited files without any original.
    static QList<LearnConflict> unmatchedFiles(const LearnPairingWorkspace& workspace);
};

} // namespace tavrin
