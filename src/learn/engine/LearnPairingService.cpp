#include "learn/engine/LearnPairingService.h"

#include "core/Identifiers.h"
#include "learn/engine/LearnImportService.h"

#include <QHash>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin {

namespace {

const std::array<QLatin1StringView, 8> kEditSuffixes{
    QLatin1StringView("_edited"), QLatin1StringView("-edited"), QLatin1StringView("_edit"),
    QLatin1StringView("-edit"),   QLatin1StringView("_export"), QLatin1StringView("-export"),
    QLatin1StringView("_final"),  QLatin1StringView("-final")};

// A name with what lets most comparisons end early: a hash for equality, and the set of its
// characters (one bit per character class) to rule out containment.
struct ScoreName {
    std::u16string text;
    size_t hash = 0;
    quint64 characters = 0;

    explicit ScoreName(const QString& name) : text(name.toStdU16String()), hash(std::hash<std::u16string>()(text)) {
        for (const char16_t c : text) {
            characters |= quint64(1) << ((quint32(c) * 2654435761u) >> 26);
        }
    }
    bool operator==(const ScoreName& other) const { return hash == other.hash && text == other.text; }
};

// What scoring reads of a file, worked out once per file rather than once per comparison.
struct ScoreKeys {
    ScoreName lowerName;       // lower-cased base name
    ScoreName normalizedName;  // its normalised form
    std::optional<qint64> sequenceNumber;
    std::optional<qint64> capturedMs;
    int folder = 0;            // equal folder paths share a number
};

ScoreKeys keysFor(const LearnFileRecord& record, int folder) {
    const QString lower = LearnPairingService::baseName(record).toLower();
    ScoreKeys keys{ScoreName(lower), ScoreName(LearnPairingService::normalizedBaseName(lower)), record.sequenceNumber,
                   std::nullopt, folder};
    if (record.capturedAt) {
        keys.capturedMs = record.capturedAt->toMSecsSinceEpoch();
    }
    return keys;
}

// Whether `name` contains `normalized`. An empty normalised name (a base name that is nothing but
// a suffix) is not taken as contained in every other name.
bool containsNormalized(const ScoreName& name, const ScoreName& normalized) {
    if (normalized.text.empty() || normalized.text.size() > name.text.size() ||
        (normalized.characters & ~name.characters) != 0) {
        return false;
    }
    if (normalized.text.size() == name.text.size()) {
        return normalized == name;
    }
    return std::u16string_view(name.text).find(normalized.text) != std::u16string_view::npos;
}

int scoreKeys(const ScoreKeys& a, const ScoreKeys& b) {
    int score = 0;
    if (a.lowerName == b.lowerName) {
        score = LearnPairingService::exactNameScore;
    } else if (a.normalizedName == b.normalizedName) {
        score = LearnPairingService::normalizedNameScore;
    } else if (containsNormalized(a.lowerName, b.normalizedName) || containsNormalized(b.lowerName, a.normalizedName)) {
        score = LearnPairingService::containedNameScore;
    }
    if (a.sequenceNumber && b.sequenceNumber && *a.sequenceNumber == *b.sequenceNumber) {
        score += LearnPairingService::sequenceNumberBonus;
    }
    if (a.capturedMs && b.capturedMs) {
        const qint64 difference = std::llabs(*a.capturedMs - *b.capturedMs);
        if (difference <= 5000) {
            score += LearnPairingService::captureWithin5sBonus;
        } else if (difference <= 30000) {
            score += LearnPairingService::captureWithin30sBonus;
        } else if (difference <= 120000) {
            score += LearnPairingService::captureWithin120sBonus;
        }
    }
    if (a.folder == b.folder) {
        score += LearnPairingService::sameFolderBonus;
    }
    return score;
}

// UTF-16 units reordered so that comparing them compares code points: surrogates (code points
// above U+FFFF) sort after U+E000…U+FFFF.
inline char16_t codePointOrderUnit(char16_t unit) {
    if (unit >= 0xE000) {
        return char16_t(unit - 0x800);
    }
    if (unit >= 0xD800) {
        return char16_t(unit + 0x2000);
    }
    return unit;
}

bool lessInCodePointOrder(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) {
            return codePointOrderUnit(x) < codePointOrderUnit(y);
        }
    }
    return a.size() < b.size();
}

// Each pool original's place in file-name order (canonically composed, code-point order);
// equal names share a place, so that they keep their pool order.
std::vector<int> fileNameRanks(const QList<LearnFileRecord>& files, const std::vector<qsizetype>& pool) {
    std::vector<QString> names;
    names.reserve(pool.size());
    for (const qsizetype index : pool) {
        names.push_back(files[index].fileName.normalized(QString::NormalizationForm_C));
    }
    std::vector<int> order(pool.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int x, int y) { return lessInCodePointOrder(names[x], names[y]); });
    std::vector<int> ranks(pool.size());
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && lessInCodePointOrder(names[order[i - 1]], names[order[i]])) {
            ++rank;
        }
        ranks[order[i]] = rank;
    }
    return ranks;
}

struct Scored {
    int score;
    int nameRank;
    int poolIndex;
};

bool ranksBefore(const Scored& a, const Scored& b) {
    if (a.score != b.score) {
        return a.score > b.score;
    }
    if (a.nameRank != b.nameRank) {
        return a.nameRank < b.nameRank;
    }
    return a.poolIndex < b.poolIndex;
}

// A new conflict of the kind, with its title and message; the best original is its selection except
// where the kind says there is none.
LearnConflict makeConflict(LearnConflictKind kind, const QUuid& editedID, const QList<QUuid>& candidateIDs,
                           const std::optional<QUuid>& bestID) {
    LearnConflict conflict{makeUuid(), editedID, kind, QString(), QString(), candidateIDs, bestID, std::nullopt};
    switch (kind) {
    case LearnConflictKind::multipleEditsPerRaw:
        conflict.title = QStringLiteral("One RAW matched multiple edits");
        conflict.message = QStringLiteral("This original photo already appears in another accepted pair. Choose "
                                          "another candidate or ignore this edit.");
        conflict.selectedRawFileID = std::nullopt;
        break;
    case LearnConflictKind::manualSelectionRequired:
        conflict.title = QStringLiteral("Manual pairing needed");
        conflict.message = QStringLiteral("Several original candidates look plausible. Please choose the correct one.");
        break;
    case LearnConflictKind::lowConfidence:
        conflict.title = QStringLiteral("Low confidence match");
        conflict.message = QStringLiteral("The best match is plausible, but Tavrin wants you to confirm it before "
                                          "training.");
        break;
    case LearnConflictKind::missingRaw:
        conflict.title = QStringLiteral("No original source found");
        conflict.message = QStringLiteral("Tavrin could not find a likely original photo for this edited file.");
        conflict.selectedRawFileID = std::nullopt;
        break;
    case LearnConflictKind::burstAmbiguous:  // never raised by pairing
        break;
    }
    return conflict;
}

double confidenceFor(int score) {
    return std::clamp(score, 0, 100) / 100.0;
}

} // namespace

QString LearnPairingService::baseName(const LearnFileRecord& record) {
    return LearnImportService::baseName(record.filePath);
}

QString LearnPairingService::normalizedBaseName(const QString& baseName) {
    for (const QLatin1StringView suffix : kEditSuffixes) {
        if (baseName.endsWith(suffix)) {
            return baseName.left(baseName.size() - suffix.size());
        }
    }
    return baseName;
}

std::optional<LearnConflictKind> LearnPairingService::conflictKind(int best, std::optional<int> runnerUp,
                                                                  bool bestClaimed) {
    if (bestClaimed) {
        return LearnConflictKind::multipleEditsPerRaw;
    }
    if (best < unambiguousScore || (runnerUp && best - *runnerUp < unambiguousLead)) {
        return LearnConflictKind::manualSelectionRequired;
    }
    if (best <= lowConfidenceMaximumScore) {
        return LearnConflictKind::lowConfidence;
    }
    return std::nullopt;
}

int LearnPairingService::score(const LearnFileRecord& original, const LearnFileRecord& edited) {
    const int originalFolder = 0;
    const int editedFolder = original.folderPath == edited.folderPath ? 0 : 1;
    return scoreKeys(keysFor(original, originalFolder), keysFor(edited, editedFolder));
}

QString LearnPairingService::matchReason(const LearnFileRecord& original, const LearnFileRecord& edited, int score) {
    const QString percent = QString::number(std::clamp(score, 0, 100));
    const QString originalName = baseName(original);
    const QString editedName = baseName(edited);
    if (originalName == editedName) {
        return QStringLiteral("Exact filename match (%1%)").arg(percent);
    }
    if (original.sequenceNumber && edited.sequenceNumber && *original.sequenceNumber == *edited.sequenceNumber) {
        return QStringLiteral("Sequence number match (%1%)").arg(percent);
    }
    return QStringLiteral("Heuristic match between %1 and %2 (%3%)").arg(originalName, editedName, percent);
}

LearnPairingResult LearnPairingService::pair(const QList<LearnFileRecord>& files, const LearnPairingWorkspace& workspace,
                                             const QList<LearnPairCandidate>& existingCandidates) const {
    QSet<QUuid> fileIDs;
    fileIDs.reserve(files.size());
    for (const LearnFileRecord& file : files) {
        fileIDs.insert(file.id);
    }

    LearnPairingResult result;
    QSet<QUuid> claimed;
    QSet<QUuid> keptEdits;
    for (const LearnPairCandidate& candidate : existingCandidates) {
        if (candidate.status == LearnPairStatus::ignored || !candidate.selectedRawFileID ||
            !fileIDs.contains(candidate.editedFileID) || !fileIDs.contains(*candidate.selectedRawFileID)) {
            continue;
        }
        result.pairCandidates.append(candidate);
        claimed.insert(*candidate.selectedRawFileID);
        keptEdits.insert(candidate.editedFileID);
    }

    // Folder numbers, so that scoring compares integers instead of paths.
    QHash<QString, int> folderNumbers;
    const auto folderNumber = [&folderNumbers](const QString& path) {
        auto it = folderNumbers.find(path);
        if (it == folderNumbers.end()) {
            it = folderNumbers.insert(path, int(folderNumbers.size()));
        }
        return it.value();
    };

    std::vector<qsizetype> toPair;
    std::vector<qsizetype> pool;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const LearnFileRecord& file = files[i];
        if (file.fileType == LearnFileType::edited) {
            const bool underSource = std::any_of(
                workspace.sourceFolderPaths.begin(), workspace.sourceFolderPaths.end(),
                [&file](const QString& folder) { return file.folderPath.startsWith(folder); });
            if (underSource && !keptEdits.contains(file.id)) {
                toPair.push_back(i);
            }
        } else if (!claimed.contains(file.id)) {
            // Fixed here: originals claimed later in this run stay in the pool.
            pool.push_back(i);
        }
    }

    std::vector<ScoreKeys> poolKeys;
    poolKeys.reserve(pool.size());
    for (const qsizetype index : pool) {
        poolKeys.push_back(keysFor(files[index], folderNumber(files[index].folderPath)));
    }
    const std::vector<int> nameRanks = fileNameRanks(files, pool);

    std::vector<Scored> scored;
    scored.reserve(pool.size());
    for (const qsizetype editedIndex : toPair) {
        const LearnFileRecord& edited = files[editedIndex];
        const ScoreKeys editedKeys = keysFor(edited, folderNumber(edited.folderPath));
        scored.clear();
        for (size_t p = 0; p < pool.size(); ++p) {
            const int score = scoreKeys(poolKeys[p], editedKeys);
            if (score >= minimumCandidateScore) {
                scored.push_back(Scored{score, nameRanks[p], int(p)});
            }
        }

        if (scored.empty()) {
            result.conflicts.append(makeConflict(LearnConflictKind::missingRaw, edited.id, {}, std::nullopt));
            result.pairCandidates.append(LearnPairCandidate{makeUuid(), edited.id, std::nullopt, {}, 0.0,
                                                            QStringLiteral("No RAW candidate found"),
                                                            LearnPairStatus::ignored, std::nullopt});
            continue;
        }

        // Only the leaders matter: the listed candidates and the runner-up.
        const size_t listed = std::min(scored.size(), size_t(maximumCandidates));
        std::partial_sort(scored.begin(), scored.begin() + qsizetype(listed), scored.end(), ranksBefore);

        const Scored& best = scored.front();
        const LearnFileRecord& bestOriginal = files[pool[size_t(best.poolIndex)]];
        QList<QUuid> candidateIDs;
        for (size_t i = 0; i < listed; ++i) {
            candidateIDs.append(files[pool[size_t(scored[i].poolIndex)]].id);
        }
        const std::optional<LearnConflictKind> kind =
            conflictKind(best.score, scored.size() > 1 ? std::optional<int>(scored[1].score) : std::nullopt,
                         claimed.contains(bestOriginal.id));
        if (kind) {
            result.conflicts.append(makeConflict(*kind, edited.id, candidateIDs, bestOriginal.id));
        } else {
            claimed.insert(bestOriginal.id);
        }
        result.pairCandidates.append(LearnPairCandidate{
            makeUuid(), edited.id, bestOriginal.id, candidateIDs, confidenceFor(best.score),
            matchReason(bestOriginal, edited, best.score),
            kind ? LearnPairStatus::manual : LearnPairStatus::suggested, bestOriginal.id});
    }

    result.acceptedPairCount = claimed.size();
    return result;
}

void LearnPairingService::keepIdentities(LearnPairingResult& result, const QList<LearnPairCandidate>& previousCandidates,
                                         const QList<LearnConflict>& previousConflicts) {
    QSet<QUuid> taken;
    for (const LearnPairCandidate& candidate : result.pairCandidates) {
        taken.insert(candidate.id);
    }
    // The first previous candidate of each edited file, as the conflict operations find it.
    QHash<QUuid, const LearnPairCandidate*> previousByEdit;
    QSet<QUuid> previousIDs;
    for (const LearnPairCandidate& candidate : previousCandidates) {
        previousIDs.insert(candidate.id);
        if (!previousByEdit.contains(candidate.editedFileID)) {
            previousByEdit.insert(candidate.editedFileID, &candidate);
        }
    }
    for (LearnPairCandidate& candidate : result.pairCandidates) {
        if (previousIDs.contains(candidate.id)) {
            continue; // kept from before as it was
        }
        const auto previous = previousByEdit.constFind(candidate.editedFileID);
        if (previous == previousByEdit.constEnd() ||
            (*previous)->selectedRawFileID != candidate.selectedRawFileID || taken.contains((*previous)->id)) {
            continue;
        }
        taken.remove(candidate.id);
        candidate.id = (*previous)->id;
        taken.insert(candidate.id);
    }

    QSet<QUuid> takenConflicts;
    for (LearnConflict& conflict : result.conflicts) {
        const auto previous = std::find_if(previousConflicts.begin(), previousConflicts.end(), [&](const LearnConflict& c) {
            return c.editedFileID == conflict.editedFileID && c.kind == conflict.kind && !takenConflicts.contains(c.id);
        });
        if (previous != previousConflicts.end()) {
            conflict.id = previous->id;
        }
        takenConflicts.insert(conflict.id);
    }
}

} // namespace tavrin
