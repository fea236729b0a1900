// Storing interpretation results: one per pair, deleted singly or all at once, marked as trained.
#include "learn/data/LearnRepositoryInternal.h"

#include "core/Identifiers.h"

#include <algorithm>

namespace tavrin {

using namespace learnrepository;

namespace {

void bindInterpretationResult(const LearnInterpretationResult& r, sqlite3_stmt* s) {
    const LearnInterpretationAdjustmentEstimate& e = r.adjustmentEstimate;
    bindUUID(r.id, s, 1);
    bindUUID(r.pairCandidateID, s, 2);
    bindDate(r.startedAt, s, 3);
    bindDate(r.completedAt, s, 4);
    bindTextValue(rawValue(r.phase), s, 5);
    bindUUID(r.editedFileID, s, 6);
    bindUUID(r.rawFileID, s, 7);
    bindTextValue(r.editedFilePath, s, 8);
    bindTextValue(r.rawFilePath, s, 9);
    bindTextValue(r.editedFileName, s, 10);
    bindTextValue(r.rawFileName, s, 11);
    bindInteger(r.rawImageWidth, s, 12);
    bindInteger(r.rawImageHeight, s, 13);
    bindInteger(r.editedImageWidth, s, 14);
    bindInteger(r.editedImageHeight, s, 15);
    bindTextValue(r.interpretedPreviewPath, s, 16);
    bindReal(r.interpretedCropRect.x, s, 17);
    bindReal(r.interpretedCropRect.y, s, 18);
    bindReal(r.interpretedCropRect.width, s, 19);
    bindReal(r.interpretedCropRect.height, s, 20);
    bindInteger(r.interpretedCropPixelWidth, s, 21);
    bindInteger(r.interpretedCropPixelHeight, s, 22);
    bindReal(r.comparisonScore, s, 23);
    bindReal(r.averageDifference, s, 24);
    bindReal(e.exposure, s, 25);
    bindReal(e.highlights, s, 26);
    bindReal(e.shadows, s, 27);
    bindReal(e.contrast, s, 28);
    bindReal(e.temperature, s, 29);
    bindReal(e.tint, s, 30);
    bindReal(e.saturation, s, 31);
    bindReal(e.sharpening, s, 32);
    bindReal(e.confidence, s, 33);
    bindTextValue(r.adjustmentSummary, s, 34);
    bindDate(r.trainedAt, s, 35);
    bindOptionalText(LearnRepository::encodeUUIDList(r.trainedProfileIDs), s, 36);
}

QString insertResultSQL() {
    QString sql = QStringLiteral("INSERT OR REPLACE INTO creative_library_interpretation_results (") + kResultColumns +
                  QStringLiteral(") VALUES (?");
    for (int i = 1; i < 36; ++i) {
        sql += QStringLiteral(", ?");
    }
    return sql + QLatin1Char(')');
}

// Ascending by upper-case identifier text, which is how the trained-profile lists are kept.
bool identifierTextLess(const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); }

// The result's trained profiles with `profileID` added, each once, in identifier order. Read
// inside the mark's own write transaction, so no other write comes in between.
QList<QUuid> mergedTrainedProfileIDs(SQLiteConnection& connection, const QUuid& resultID, const QUuid& profileID) {
    const QList<QList<QUuid>> rows = queryRows<QList<QUuid>>(
        connection,
        QStringLiteral("SELECT trained_profile_ids FROM creative_library_interpretation_results WHERE id = ? LIMIT 1"),
        [&resultID](sqlite3_stmt* s) { bindUUIDParameter(s, resultID); },
        [](sqlite3_stmt* s) { return LearnRepository::decodeUUIDList(columnOptionalText(s, 0)); });
    QList<QUuid> merged = rows.isEmpty() ? QList<QUuid>() : rows.first();
    merged.append(profileID);
    std::sort(merged.begin(), merged.end(), identifierTextLess);
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    return merged;
}

} // namespace

QList<LearnInterpretationResult> LearnRepository::Impl::loadInterpretationResults() {
    openIfNeeded();
    return queryRows<LearnInterpretationResult>(
        connection_,
        QStringLiteral("SELECT ") + kResultColumns +
            QStringLiteral(" FROM creative_library_interpretation_results ORDER BY completed_at ASC, started_at ASC"),
        SQLiteBinder{}, interpretationResultFromRow);
}

void LearnRepository::Impl::saveInterpretationResult(const LearnInterpretationResult& result) {
    openIfNeeded();
    inTransaction([&] {
        executeSQL(insertResultSQL(), connection_, [&](sqlite3_stmt* s) { bindInterpretationResult(result, s); });
    });
}

void LearnRepository::Impl::deleteAllInterpretationResults() {
    openIfNeeded();
    inTransaction([&] { executeSQL(QStringLiteral("DELETE FROM creative_library_interpretation_results"), connection_); });
}

void LearnRepository::Impl::deleteInterpretationResult(const QUuid& id) {
    openIfNeeded();
    inTransaction([&] {
        executeSQL(QStringLiteral("DELETE FROM creative_library_interpretation_results WHERE id = ?"), connection_,
                   [&id](sqlite3_stmt* s) { checkBind(bindText(uuidText(id), s, 1), s); });
    });
}

void LearnRepository::Impl::markInterpretationResultsTrained(const QList<QUuid>& resultIDs, const QUuid& profileID) {
    if (resultIDs.isEmpty()) {
        return;
    }
    // A lost mark would train the same photos again: every failure goes to the caller.
    openIfNeeded();
    inTransaction([&] {
        for (const QUuid& resultID : resultIDs) {
            const QList<QUuid> merged = mergedTrainedProfileIDs(connection_, resultID, profileID);
            executeSQL(QStringLiteral("UPDATE creative_library_interpretation_results "
                                      "SET trained_at = ?, trained_profile_ids = ? WHERE id = ?"),
                       connection_, [&](sqlite3_stmt* s) {
                           bindDate(QDateTime::currentDateTimeUtc(), s, 1);
                           bindOptionalText(encodeUUIDList(merged), s, 2);
                           checkBind(bindText(uuidText(resultID), s, 3), s);
                       });
        }
    });
}

} // namespace tavrin
