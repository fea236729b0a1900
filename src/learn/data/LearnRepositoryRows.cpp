// Reading Learn rows into their records, and the binders the saves share.
#include "learn/data/LearnRepositoryInternal.h"

#include "core/Dates.h"
#include "core/Identifiers.h"

namespace tavrin::learnrepository {

namespace {

QUuid columnUuidOrNew(sqlite3_stmt* statement, int column) {
    return parseUuid(columnText(statement, column)).value_or(makeUuid());
}

std::optional<QUuid> columnOptionalUuid(sqlite3_stmt* statement, int column) {
    const std::optional<QString> text = columnOptionalText(statement, column);
    return text ? parseUuid(*text) : std::nullopt;
}

std::optional<QDateTime> columnOptionalDate(sqlite3_stmt* statement, int column) {
    const std::optional<qint64> seconds = columnOptionalInteger(statement, column);
    return seconds ? std::optional<QDateTime>(dateFromUnixSeconds(*seconds)) : std::nullopt;
}

QDateTime columnDateOrNow(sqlite3_stmt* statement, int column) {
    return columnOptionalDate(statement, column).value_or(QDateTime::currentDateTimeUtc());
}

// A decimal integer with an optional sign and nothing else; overflow gives no value.
std::optional<qint64> parseSequenceNumber(const QString& text) {
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == QLatin1Char('+') || text.front() == QLatin1Char('-'))) {
        start = 1;
    }
    if (start >= text.size()) {
        return std::nullopt;
    }
    for (qsizetype i = start; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

LearnFileRecord indexedFileFromRow(sqlite3_stmt* s) {
    LearnFileRecord r;
    // Column 0 is the position, which only orders the rows.
    r.id = columnUuidOrNew(s, 1);
    r.filePath = columnText(s, 2);
    r.fileName = columnText(s, 3);
    r.fileExtension = columnText(s, 4);
    r.folderPath = columnText(s, 5);
    r.fileSize = sqlite3_column_int64(s, 6);
    r.modifiedAt = columnOptionalDate(s, 7);
    r.capturedAt = columnOptionalDate(s, 8);
    const std::optional<QString> sequence = columnOptionalText(s, 9);
    r.sequenceNumber = sequence ? parseSequenceNumber(*sequence) : std::nullopt;
    r.fileType = columnText(s, 10) == rawValue(LearnFileType::edited) ? LearnFileType::edited : LearnFileType::original;
    return r;
}

LearnProfile profileFromRow(sqlite3_stmt* s) {
    return LearnProfile{columnUuidOrNew(s, 0), columnText(s, 1),         {},
                        columnDateOrNow(s, 2), columnDateOrNow(s, 3),    columnOptionalDate(s, 4),
                        columnText(s, 5),      columnOptionalText(s, 6)};
}

LearnPairingWorkspace workspaceFromRow(sqlite3_stmt* s) {
    return LearnPairingWorkspace{
        columnUuidOrNew(s, 0), columnText(s, 1), {}, columnDateOrNow(s, 2), columnDateOrNow(s, 3),
        learnPairingWorkspaceStateFromRaw(columnText(s, 4)).value_or(LearnPairingWorkspaceState::draft), {}, {}};
}

LearnPairCandidate pairCandidateFromRow(sqlite3_stmt* s) {
    return LearnPairCandidate{columnUuidOrNew(s, 0),
                              columnUuidOrNew(s, 1),
                              columnOptionalUuid(s, 2),
                              {},
                              sqlite3_column_double(s, 3),
                              columnText(s, 4),
                              learnPairStatusFromRaw(columnText(s, 5)).value_or(LearnPairStatus::suggested),
                              columnOptionalUuid(s, 6)};
}

LearnConflict conflictFromRow(sqlite3_stmt* s) {
    const std::optional<QString> resolution = columnOptionalText(s, 6);
    return LearnConflict{
        columnUuidOrNew(s, 0),
        columnUuidOrNew(s, 1),
        learnConflictKindFromRaw(columnText(s, 2)).value_or(LearnConflictKind::manualSelectionRequired),
        columnText(s, 3),
        columnText(s, 4),
        {},
        columnOptionalUuid(s, 5),
        resolution ? learnPairStatusFromRaw(*resolution) : std::nullopt};
}

LearnInterpretationResult interpretationResultFromRow(sqlite3_stmt* s) {
    LearnInterpretationResult r;
    r.id = columnUuidOrNew(s, 0);
    r.pairCandidateID = columnUuidOrNew(s, 1);
    r.startedAt = columnDateOrNow(s, 2);
    r.completedAt = columnOptionalDate(s, 3);
    r.phase = learnInterpretationPhaseFromRaw(columnText(s, 4)).value_or(LearnInterpretationPhase::ready);
    r.editedFileID = columnUuidOrNew(s, 5);
    r.rawFileID = columnUuidOrNew(s, 6);
    r.editedFilePath = columnText(s, 7);
    r.rawFilePath = columnText(s, 8);
    r.editedFileName = columnText(s, 9);
    r.rawFileName = columnText(s, 10);
    r.rawImageWidth = sqlite3_column_int64(s, 11);
    r.rawImageHeight = sqlite3_column_int64(s, 12);
    r.editedImageWidth = sqlite3_column_int64(s, 13);
    r.editedImageHeight = sqlite3_column_int64(s, 14);
    r.interpretedPreviewPath = columnText(s, 15);
    r.interpretedCropRect = DevelopCropRect{sqlite3_column_double(s, 16), sqlite3_column_double(s, 17),
                                            sqlite3_column_double(s, 18), sqlite3_column_double(s, 19)};
    r.interpretedCropPixelWidth = sqlite3_column_int64(s, 20);
    r.interpretedCropPixelHeight = sqlite3_column_int64(s, 21);
    r.comparisonScore = sqlite3_column_double(s, 22);
    r.averageDifference = sqlite3_column_double(s, 23);
    r.adjustmentEstimate = LearnInterpretationAdjustmentEstimate{
        sqlite3_column_double(s, 24), sqlite3_column_double(s, 25), sqlite3_column_double(s, 26),
        sqlite3_column_double(s, 27), sqlite3_column_double(s, 28), sqlite3_column_double(s, 29),
        sqlite3_column_double(s, 30), sqlite3_column_double(s, 31), sqlite3_column_double(s, 32)};
    r.adjustmentSummary = columnText(s, 33);
    r.trainedAt = columnOptionalDate(s, 34);
    r.trainedProfileIDs = LearnRepository::decodeUUIDList(columnOptionalText(s, 35));
    return r;
}

QStringList fetchTexts(SQLiteConnection& connection, const QString& sql, const SQLiteBinder& binder) {
    return QStringList(queryRows<QString>(connection, sql, binder, [](sqlite3_stmt* s) { return columnText(s, 0); }));
}

QList<QUuid> fetchIdentifiers(SQLiteConnection& connection, const QString& sql, const SQLiteBinder& binder) {
    QList<QUuid> ids;
    for (const QString& text : fetchTexts(connection, sql, binder)) {
        if (const std::optional<QUuid> id = parseUuid(text)) {
            ids.append(*id);
        }
    }
    return ids;
}

void bindPosition(qsizetype position, sqlite3_stmt* statement, int index) {
    bindInteger(static_cast<qint64>(position), statement, index);
}

void bindOptionalUuid(const std::optional<QUuid>& id, sqlite3_stmt* statement, int index) {
    bindOptionalText(id ? std::optional<QString>(uuidText(*id)) : std::nullopt, statement, index);
}

QString rawFileIDInsert(const char* table, const char* ownerColumn) {
    return QStringLiteral("INSERT OR REPLACE INTO ") + QLatin1String(table) + QStringLiteral(" (") +
           QLatin1String(ownerColumn) + QStringLiteral(", position, raw_file_id)\nVALUES (?, ?, ?)");
}

QString rawFileIDSelect(const char* table, const char* ownerColumn) {
    return QStringLiteral("SELECT raw_file_id FROM ") + QLatin1String(table) + QStringLiteral(" WHERE ") +
           QLatin1String(ownerColumn) + QStringLiteral(" = ? ORDER BY position ASC");
}

void saveRawFileIDs(SQLiteConnection& connection, const char* table, const char* ownerColumn, const QUuid& owner,
                    const QList<QUuid>& ids) {
    const QString sql = rawFileIDInsert(table, ownerColumn);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        executeSQL(sql, connection, [&](sqlite3_stmt* s) {
            bindUUID(owner, s, 1);
            bindPosition(i, s, 2);
            bindUUID(ids[i], s, 3);
        });
    }
}

} // namespace tavrin::learnrepository
