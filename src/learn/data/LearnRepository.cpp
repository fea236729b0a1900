#include "learn/data/LearnRepository.h"

#include "catalog/SQLiteHelpers.h"
#include "catalog/SerialExecutor.h"
#include "catalog/StorageLayout.h"
#include "core/Async.h"
#include "core/Dates.h"
#include "core/Error.h"
#include "core/Identifiers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <algorithm>
#include <exception>
#include <type_traits>

namespace tavrin {

namespace {

Q_LOGGING_CATEGORY(lcLearnRepository, "app.tavrin.LearnRepository")

// MARK: Schema

const char* const kTableStatements[] = {
    "CREATE TABLE IF NOT EXISTS creative_library_metadata ("
    " metadata_key TEXT PRIMARY KEY NOT NULL,"
    " metadata_value TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_indexed_files ("
    " position INTEGER NOT NULL,"
    " id TEXT PRIMARY KEY NOT NULL,"
    " file_path TEXT NOT NULL UNIQUE,"
    " file_name TEXT NOT NULL,"
    " file_extension TEXT NOT NULL,"
    " folder_path TEXT NOT NULL,"
    " file_size INTEGER NOT NULL,"
    " modified_at INTEGER,"
    " captured_at INTEGER,"
    " sequence_number TEXT,"
    " kind TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS creative_library_profiles ("
    " position INTEGER NOT NULL,"
    " id TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL,"
    " last_trained_at INTEGER,"
    " last_training_summary TEXT NOT NULL,"
    " trained_model_path TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace ("
    " position INTEGER NOT NULL,"
    " id TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " updated_at INTEGER NOT NULL,"
    " state TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS creative_library_profile_source_folders ("
    " profile_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " folder_path TEXT NOT NULL,"
    " PRIMARY KEY (profile_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_source_folders ("
    " position INTEGER NOT NULL,"
    " folder_path TEXT NOT NULL)",

    "CREATE TABLE IF NOT EXISTS creative_library_pair_candidates ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " profile_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " raw_file_id TEXT,"
    " confidence REAL NOT NULL,"
    " reason TEXT NOT NULL,"
    " status TEXT NOT NULL,"
    " selected_raw_file_id TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_pair_candidates ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " position INTEGER NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " raw_file_id TEXT,"
    " confidence REAL NOT NULL,"
    " reason TEXT NOT NULL,"
    " status TEXT NOT NULL,"
    " selected_raw_file_id TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_pair_candidate_raw_file_ids ("
    " candidate_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " PRIMARY KEY (candidate_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_pair_candidate_raw_file_ids ("
    " candidate_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " PRIMARY KEY (candidate_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_conflicts ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " profile_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " message TEXT NOT NULL,"
    " selected_raw_file_id TEXT,"
    " resolution TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_conflicts ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " position INTEGER NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " kind TEXT NOT NULL,"
    " title TEXT NOT NULL,"
    " message TEXT NOT NULL,"
    " selected_raw_file_id TEXT,"
    " resolution TEXT)",

    "CREATE TABLE IF NOT EXISTS creative_library_conflict_raw_file_ids ("
    " conflict_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " PRIMARY KEY (conflict_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_pairing_workspace_conflict_raw_file_ids ("
    " conflict_id TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " PRIMARY KEY (conflict_id, position))",

    "CREATE TABLE IF NOT EXISTS creative_library_interpretation_results ("
    " id TEXT PRIMARY KEY NOT NULL,"
    " pair_candidate_id TEXT UNIQUE NOT NULL,"
    " started_at INTEGER NOT NULL,"
    " completed_at INTEGER,"
    " phase TEXT NOT NULL,"
    " edited_file_id TEXT NOT NULL,"
    " raw_file_id TEXT NOT NULL,"
    " edited_file_path TEXT NOT NULL DEFAULT '',"
    " raw_file_path TEXT NOT NULL DEFAULT '',"
    " edited_file_name TEXT NOT NULL,"
    " raw_file_name TEXT NOT NULL,"
    " raw_image_width INTEGER NOT NULL DEFAULT 0,"
    " raw_image_height INTEGER NOT NULL DEFAULT 0,"
    " edited_image_width INTEGER NOT NULL DEFAULT 0,"
    " edited_image_height INTEGER NOT NULL DEFAULT 0,"
    " interpreted_preview_path TEXT NOT NULL,"
    " interpreted_crop_x REAL NOT NULL DEFAULT 0,"
    " interpreted_crop_y REAL NOT NULL DEFAULT 0,"
    " interpreted_crop_width REAL NOT NULL DEFAULT 1,"
    " interpreted_crop_height REAL NOT NULL DEFAULT 1,"
    " interpreted_crop_pixel_width INTEGER NOT NULL DEFAULT 0,"
    " interpreted_crop_pixel_height INTEGER NOT NULL DEFAULT 0,"
    " comparison_score REAL NOT NULL,"
    " average_difference REAL NOT NULL,"
    " exposure_shift REAL NOT NULL,"
    " highlights_shift REAL NOT NULL DEFAULT 0,"
    " shadows_shift REAL NOT NULL DEFAULT 0,"
    " contrast_shift REAL NOT NULL,"
    " temperature_shift REAL NOT NULL,"
    " tint_shift REAL NOT NULL,"
    " saturation_shift REAL NOT NULL,"
    " sharpening_shift REAL NOT NULL,"
    " adjustment_confidence REAL NOT NULL,"
    " adjustment_summary TEXT NOT NULL,"
    " trained_at INTEGER,"
    " trained_profile_ids TEXT NOT NULL DEFAULT '[]')",
};

const char* const kIndexStatements[] = {
    "CREATE INDEX IF NOT EXISTS creative_library_profiles_position_index"
    " ON creative_library_profiles (position)",
    "CREATE INDEX IF NOT EXISTS creative_library_pairing_workspace_position_index"
    " ON creative_library_pairing_workspace (position)",
    "CREATE INDEX IF NOT EXISTS creative_library_indexed_files_position_index"
    " ON creative_library_indexed_files (position)",
    "CREATE INDEX IF NOT EXISTS creative_library_pair_candidates_profile_index"
    " ON creative_library_pair_candidates (profile_id, position)",
    "CREATE INDEX IF NOT EXISTS creative_library_conflicts_profile_index"
    " ON creative_library_conflicts (profile_id, position)",
    "CREATE INDEX IF NOT EXISTS creative_library_pairing_workspace_pair_candidates_position_index"
    " ON creative_library_pairing_workspace_pair_candidates (position)",
    "CREATE INDEX IF NOT EXISTS creative_library_pairing_workspace_conflicts_position_index"
    " ON creative_library_pairing_workspace_conflicts (position)",
};

// Emptied by every document save, in this order; the results table is never among them.
const char* const kDocumentTables[] = {
    "creative_library_conflict_raw_file_ids",
    "creative_library_conflicts",
    "creative_library_pair_candidate_raw_file_ids",
    "creative_library_pair_candidates",
    "creative_library_profile_source_folders",
    "creative_library_profiles",
    "creative_library_pairing_workspace_conflict_raw_file_ids",
    "creative_library_pairing_workspace_conflicts",
    "creative_library_pairing_workspace_pair_candidate_raw_file_ids",
    "creative_library_pairing_workspace_pair_candidates",
    "creative_library_pairing_workspace_source_folders",
    "creative_library_pairing_workspace",
    "creative_library_indexed_files",
    "creative_library_metadata",
};

const QString kSelectedProfileKey = QStringLiteral("selected_profile_id");

// The 36 result columns, in the order of both the INSERT and the SELECTs.
const QString kResultColumns = QStringLiteral(
    "id, pair_candidate_id, started_at, completed_at, phase, edited_file_id, raw_file_id, "
    "edited_file_path, raw_file_path, edited_file_name, raw_file_name, "
    "raw_image_width, raw_image_height, edited_image_width, edited_image_height, "
    "interpreted_preview_path, interpreted_crop_x, interpreted_crop_y, interpreted_crop_width, "
    "interpreted_crop_height, interpreted_crop_pixel_width, interpreted_crop_pixel_height, "
    "comparison_score, average_difference, exposure_shift, highlights_shift, shadows_shift, "
    "contrast_shift, temperature_shift, tint_shift, saturation_shift, sharpening_shift, "
    "adjustment_confidence, adjustment_summary, trained_at, trained_profile_ids");

// MARK: Column decoding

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

// MARK: Row binders

void bindPosition(qsizetype position, sqlite3_stmt* statement, int index) {
    bindInteger(static_cast<qint64>(position), statement, index);
}

void bindOptionalUuid(const std::optional<QUuid>& id, sqlite3_stmt* statement, int index) {
    bindOptionalText(id ? std::optional<QString>(uuidText(*id)) : std::nullopt, statement, index);
}

void insertRow(sqlite3* db, const QString& sql, const SQLiteBinder& binder) {
    executeSQL(sql, db, binder);
}

// MARK: Fetching
// Rows decode straight into their records; the lists a record owns are filled in by the loaders.

QList<LearnFileRecord> fetchIndexedFileRecords(sqlite3* db, const QString& sql, const SQLiteBinder& binder = {}) {
    return queryRows<LearnFileRecord>(db, sql, binder, [](sqlite3_stmt* s) {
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
        r.fileType = columnText(s, 10) == rawValue(LearnFileType::edited) ? LearnFileType::edited
                                                                         : LearnFileType::original;
        return r;
    });
}

QList<LearnProfile> fetchProfileRows(sqlite3* db, const QString& sql, const SQLiteBinder& binder = {}) {
    return queryRows<LearnProfile>(db, sql, binder, [](sqlite3_stmt* s) {
        return LearnProfile{columnUuidOrNew(s, 0), columnText(s, 1),         {},
                            columnDateOrNow(s, 2), columnDateOrNow(s, 3),    columnOptionalDate(s, 4),
                            columnText(s, 5),      columnOptionalText(s, 6)};
    });
}

QList<LearnPairingWorkspace> fetchWorkspaceRows(sqlite3* db, const QString& sql, const SQLiteBinder& binder = {}) {
    return queryRows<LearnPairingWorkspace>(db, sql, binder, [](sqlite3_stmt* s) {
        return LearnPairingWorkspace{
            columnUuidOrNew(s, 0), columnText(s, 1), {}, columnDateOrNow(s, 2), columnDateOrNow(s, 3),
            learnPairingWorkspaceStateFromRaw(columnText(s, 4)).value_or(LearnPairingWorkspaceState::draft), {}, {}};
    });
}

QList<LearnPairCandidate> fetchPairCandidateRows(sqlite3* db, const QString& sql, const SQLiteBinder& binder = {}) {
    return queryRows<LearnPairCandidate>(db, sql, binder, [](sqlite3_stmt* s) {
        return LearnPairCandidate{columnUuidOrNew(s, 0),
                                  columnUuidOrNew(s, 1),
                                  columnOptionalUuid(s, 2),
                                  {},
                                  sqlite3_column_double(s, 3),
                                  columnText(s, 4),
                                  learnPairStatusFromRaw(columnText(s, 5)).value_or(LearnPairStatus::suggested),
                                  columnOptionalUuid(s, 6)};
    });
}

QList<LearnConflict> fetchConflictRows(sqlite3* db, const QString& sql, const SQLiteBinder& binder = {}) {
    return queryRows<LearnConflict>(db, sql, binder, [](sqlite3_stmt* s) {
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
    });
}

QStringList fetchFolderPaths(sqlite3* db, const QString& sql, const SQLiteBinder& binder = {}) {
    const QList<QString> rows =
        queryRows<QString>(db, sql, binder, [](sqlite3_stmt* s) { return columnText(s, 0); });
    return QStringList(rows);
}

QList<QUuid> fetchRawFileIDs(sqlite3* db, const QString& sql, const SQLiteBinder& binder = {}) {
    QList<QUuid> ids;
    for (const QString& text : fetchFolderPaths(db, sql, binder)) {
        if (const std::optional<QUuid> id = parseUuid(text)) {
            ids.append(*id);
        }
    }
    return ids;
}

QList<LearnInterpretationResult> fetchInterpretationResultRows(sqlite3* db, const QString& sql,
                                                                  const SQLiteBinder& binder = {}) {
    return queryRows<LearnInterpretationResult>(db, sql, binder, [](sqlite3_stmt* s) {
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
    });
}

// The texts of the list tables whose rows belong to one owner (a candidate or a conflict).
QString rawFileIDInsert(const char* table, const char* ownerColumn) {
    return QStringLiteral("INSERT OR REPLACE INTO ") + QLatin1String(table) + QStringLiteral(" (") +
           QLatin1String(ownerColumn) + QStringLiteral(", position, raw_file_id)\nVALUES (?, ?, ?)");
}

QString rawFileIDSelect(const char* table, const char* ownerColumn) {
    return QStringLiteral("SELECT raw_file_id FROM ") + QLatin1String(table) + QStringLiteral(" WHERE ") +
           QLatin1String(ownerColumn) + QStringLiteral(" = ? ORDER BY position ASC");
}

void saveRawFileIDs(sqlite3* db, const char* table, const char* ownerColumn, const QUuid& owner,
                    const QList<QUuid>& ids) {
    const QString sql = rawFileIDInsert(table, ownerColumn);
    for (qsizetype i = 0; i < ids.size(); ++i) {
        insertRow(db, sql, [&](sqlite3_stmt* s) {
            bindUUID(owner, s, 1);
            bindPosition(i, s, 2);
            bindUUID(ids[i], s, 3);
        });
    }
}

// MARK: Identifier lists

// Ascending by upper-case identifier text, which is how the trained-profile lists are kept.
bool identifierTextLess(const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); }

} // namespace

// MARK: Implementation

class LearnRepository::Impl {
public:
    Impl(std::optional<QString> databasePath, std::chrono::milliseconds busyTimeout)
        : busyTimeout_(busyTimeout) {
        if (databasePath) {
            databasePath_ = std::move(databasePath);
        } else {
            try {
                databasePath_ = applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName;
            } catch (const Error& error) {
                // Resolved again, and reported, when the connection is opened.
                qCWarning(lcLearnRepository) << "Learn database location unavailable:" << error.description();
            }
        }
    }

    ~Impl() {
        executor_.reset(); // runs what is still queued, then stops its thread
        connection_.close();
    }

    template <typename Work>
    auto submit(Work work) -> QFuture<std::invoke_result_t<Work>> {
        return async::runVia([this](std::function<void()> task) { executor_->post(std::move(task)); }, std::move(work));
    }

    // MARK: Connection

    void openIfNeeded() {
        if (!connection_.isOpen()) {
            if (!databasePath_) {
                // Throws the folder's own error: the database goes nowhere else.
                databasePath_ = applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName;
            }
            connection_ = SQLiteConnection::open(*databasePath_);
        }
        // Set on every call: a connection reopened after a failed rollback starts from the default.
        if (sqlite3_busy_timeout(connection_.handle(), static_cast<int>(busyTimeout_.count())) != SQLITE_OK) {
            throw sqliteError(connection_.handle());
        }
        sqlite3_exec(connection_.handle(), "PRAGMA foreign_keys = ON;", nullptr, nullptr, nullptr);
        if (!schemaPrepared_) {
            prepareSchema();
            schemaPrepared_ = true;
        }
    }

    void prepareSchema() {
        sqlite3* db = connection_.handle();
        executeSQL(QStringLiteral("PRAGMA foreign_keys = ON;"), db);
        for (const char* statement : kTableStatements) {
            executeSQL(QLatin1String(statement), db);
        }
        for (const char* statement : kIndexStatements) {
            executeSQL(QLatin1String(statement), db);
        }
    }

    void inTransaction(const std::function<void()>& writes) { writeTransaction(connection_, writes); }

    // MARK: Document

    LearnDocument loadDocument() {
        openIfNeeded();
        sqlite3* db = connection_.handle();
        LearnDocument document;
        document.files = fetchIndexedFileRecords(
            db, QStringLiteral("SELECT position, id, file_path, file_name, file_extension, folder_path, file_size, "
                               "modified_at, captured_at, sequence_number, kind "
                               "FROM creative_library_indexed_files ORDER BY position ASC"));
        document.profiles = loadProfiles(db);
        document.pairingWorkspace = loadPairingWorkspace(db);
        document.selectedProfileID = loadMetadataValue(db);
        documentLoaded_ = true;
        return document;
    }

    QList<LearnProfile> loadProfiles(sqlite3* db) {
        QList<LearnProfile> profiles = fetchProfileRows(
            db, QStringLiteral("SELECT id, name, created_at, updated_at, last_trained_at, last_training_summary, "
                               "trained_model_path FROM creative_library_profiles ORDER BY position ASC"));
        for (LearnProfile& profile : profiles) {
            profile.sourceFolderPaths = fetchFolderPaths(
                db,
                QStringLiteral("SELECT folder_path FROM creative_library_profile_source_folders "
                               "WHERE profile_id = ? ORDER BY position ASC"),
                [&profile](sqlite3_stmt* s) { bindUUIDParameter(s, profile.id); });
        }
        return profiles;
    }

    std::optional<LearnPairingWorkspace> loadPairingWorkspace(sqlite3* db) {
        const QList<LearnPairingWorkspace> rows = fetchWorkspaceRows(
            db, QStringLiteral("SELECT id, name, created_at, updated_at, state "
                               "FROM creative_library_pairing_workspace ORDER BY position ASC"));
        if (rows.isEmpty()) {
            return std::nullopt;
        }
        LearnPairingWorkspace workspace = rows.first();
        workspace.sourceFolderPaths = fetchFolderPaths(
            db, QStringLiteral("SELECT folder_path FROM creative_library_pairing_workspace_source_folders "
                               "ORDER BY position ASC"));
        workspace.pairCandidates = loadWorkspacePairCandidates(db);
        workspace.conflicts = loadWorkspaceConflicts(db);
        return workspace;
    }

    QList<LearnPairCandidate> loadWorkspacePairCandidates(sqlite3* db) {
        QList<LearnPairCandidate> candidates = fetchPairCandidateRows(
            db, QStringLiteral("SELECT id, edited_file_id, raw_file_id, confidence, reason, status, "
                               "selected_raw_file_id FROM creative_library_pairing_workspace_pair_candidates "
                               "ORDER BY position ASC"));
        const QString idsSql = rawFileIDSelect("creative_library_pairing_workspace_pair_candidate_raw_file_ids",
                                               "candidate_id");
        for (LearnPairCandidate& candidate : candidates) {
            candidate.candidateRawFileIDs =
                fetchRawFileIDs(db, idsSql, [&candidate](sqlite3_stmt* s) { bindUUIDParameter(s, candidate.id); });
        }
        return candidates;
    }

    QList<LearnConflict> loadWorkspaceConflicts(sqlite3* db) {
        QList<LearnConflict> conflicts = fetchConflictRows(
            db, QStringLiteral("SELECT id, edited_file_id, kind, title, message, selected_raw_file_id, resolution "
                               "FROM creative_library_pairing_workspace_conflicts ORDER BY position ASC"));
        const QString idsSql =
            rawFileIDSelect("creative_library_pairing_workspace_conflict_raw_file_ids", "conflict_id");
        for (LearnConflict& conflict : conflicts) {
            conflict.candidateRawFileIDs =
                fetchRawFileIDs(db, idsSql, [&conflict](sqlite3_stmt* s) { bindUUIDParameter(s, conflict.id); });
        }
        return conflicts;
    }

    std::optional<QUuid> loadMetadataValue(sqlite3* db) {
        const QStringList values = fetchFolderPaths(
            db,
            QStringLiteral("SELECT metadata_value FROM creative_library_metadata WHERE metadata_key = ? LIMIT 1"),
            [](sqlite3_stmt* s) { checkBind(bindText(kSelectedProfileKey, s, 1), s); });
        return values.isEmpty() ? std::nullopt : parseUuid(values.first());
    }

    void saveDocument(const LearnDocument& document) {
        openIfNeeded();
        if (!documentLoaded_) {
            throw Error(QStringLiteral("TavrinApp.Learn"), 1,
                        QStringLiteral("The Learn library has not been loaded yet, so it cannot be saved."));
        }
        sqlite3* db = connection_.handle();
        inTransaction([&] {
            deleteDocumentTables(db);
            saveMetadata(db, document.selectedProfileID);
            saveIndexedFiles(db, document.files);
            saveProfiles(db, document.profiles);
            if (const auto& workspace = document.pairingWorkspace) {
                insertRow(db,
                          QStringLiteral("INSERT OR REPLACE INTO creative_library_pairing_workspace "
                                         "(position, id, name, created_at, updated_at, state) "
                                         "VALUES (?, ?, ?, ?, ?, ?)"),
                          [&](sqlite3_stmt* s) { bindWorkspace(*workspace, s); });
                saveWorkspaceSourceFolders(db, workspace->sourceFolderPaths);
                saveWorkspacePairCandidates(db, workspace->pairCandidates);
                saveWorkspaceConflicts(db, workspace->conflicts);
            }
        });
    }

    static void deleteDocumentTables(sqlite3* db) {
        for (const char* table : kDocumentTables) {
            executeSQL(QStringLiteral("DELETE FROM ") + QLatin1String(table), db);
        }
    }

    static void saveMetadata(sqlite3* db, const std::optional<QUuid>& selectedProfileID) {
        if (!selectedProfileID) {
            return;
        }
        insertRow(db,
                  QStringLiteral("INSERT OR REPLACE INTO creative_library_metadata (metadata_key, metadata_value) "
                                 "VALUES (?, ?)"),
                  [&](sqlite3_stmt* s) {
                      checkBind(bindText(kSelectedProfileKey, s, 1), s);
                      bindUUID(*selectedProfileID, s, 2);
                  });
    }

    static void saveIndexedFiles(sqlite3* db, const QList<LearnFileRecord>& files) {
        const QString sql = QStringLiteral(
            "INSERT OR REPLACE INTO creative_library_indexed_files (position, id, file_path, file_name, "
            "file_extension, folder_path, file_size, modified_at, captured_at, sequence_number, kind) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (qsizetype i = 0; i < files.size(); ++i) {
            const LearnFileRecord& f = files[i];
            insertRow(db, sql, [&](sqlite3_stmt* s) {
                bindPosition(i, s, 1);
                bindUUID(f.id, s, 2);
                bindTextValue(f.filePath, s, 3);
                bindTextValue(f.fileName, s, 4);
                bindTextValue(f.fileExtension, s, 5);
                bindTextValue(f.folderPath, s, 6);
                bindInteger(f.fileSize, s, 7);
                bindDate(f.modifiedAt, s, 8);
                bindDate(f.capturedAt, s, 9);
                bindOptionalText(f.sequenceNumber ? std::optional<QString>(QString::number(*f.sequenceNumber))
                                                  : std::nullopt,
                                 s, 10);
                bindTextValue(rawValue(f.fileType), s, 11);
            });
        }
    }

    static void saveProfiles(sqlite3* db, const QList<LearnProfile>& profiles) {
        const QString profileSql = QStringLiteral(
            "INSERT OR REPLACE INTO creative_library_profiles (position, id, name, created_at, updated_at, "
            "last_trained_at, last_training_summary, trained_model_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        const QString folderSql = QStringLiteral(
            "INSERT OR REPLACE INTO creative_library_profile_source_folders (profile_id, position, folder_path) "
            "VALUES (?, ?, ?)");
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            const LearnProfile& p = profiles[i];
            insertRow(db, profileSql, [&](sqlite3_stmt* s) {
                bindPosition(i, s, 1);
                bindUUID(p.id, s, 2);
                bindTextValue(p.name, s, 3);
                bindDate(p.createdAt, s, 4);
                bindDate(p.updatedAt, s, 5);
                bindDate(p.lastTrainedAt, s, 6);
                bindTextValue(p.lastTrainingSummary, s, 7);
                bindOptionalText(p.trainedModelPath, s, 8);
            });
            for (qsizetype j = 0; j < p.sourceFolderPaths.size(); ++j) {
                insertRow(db, folderSql, [&](sqlite3_stmt* s) {
                    bindUUID(p.id, s, 1);
                    bindPosition(j, s, 2);
                    bindTextValue(p.sourceFolderPaths[j], s, 3);
                });
            }
        }
    }

    static void bindWorkspace(const LearnPairingWorkspace& w, sqlite3_stmt* s) {
        bindPosition(0, s, 1);
        bindUUID(w.id, s, 2);
        bindTextValue(w.name, s, 3);
        bindDate(w.createdAt, s, 4);
        bindDate(w.updatedAt, s, 5);
        bindTextValue(rawValue(w.state), s, 6);
    }

    static void saveWorkspaceSourceFolders(sqlite3* db, const QStringList& folders) {
        const QString sql = QStringLiteral(
            "INSERT OR REPLACE INTO creative_library_pairing_workspace_source_folders (position, folder_path) "
            "VALUES (?, ?)");
        for (qsizetype i = 0; i < folders.size(); ++i) {
            insertRow(db, sql, [&](sqlite3_stmt* s) {
                bindPosition(i, s, 1);
                bindTextValue(folders[i], s, 2);
            });
        }
    }

    static void saveWorkspacePairCandidates(sqlite3* db, const QList<LearnPairCandidate>& candidates) {
        const QString sql = QStringLiteral(
            "INSERT OR REPLACE INTO creative_library_pairing_workspace_pair_candidates (id, position, "
            "edited_file_id, raw_file_id, confidence, reason, status, selected_raw_file_id) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const LearnPairCandidate& c = candidates[i];
            insertRow(db, sql, [&](sqlite3_stmt* s) {
                bindUUID(c.id, s, 1);
                bindPosition(i, s, 2);
                bindUUID(c.editedFileID, s, 3);
                bindOptionalUuid(c.rawFileID, s, 4);
                bindReal(c.confidence, s, 5);
                bindTextValue(c.reason, s, 6);
                bindTextValue(rawValue(c.status), s, 7);
                bindOptionalUuid(c.selectedRawFileID, s, 8);
            });
            saveRawFileIDs(db, "creative_library_pairing_workspace_pair_candidate_raw_file_ids", "candidate_id", c.id,
                           c.candidateRawFileIDs);
        }
    }

    static void saveWorkspaceConflicts(sqlite3* db, const QList<LearnConflict>& conflicts) {
        const QString sql = QStringLiteral(
            "INSERT OR REPLACE INTO creative_library_pairing_workspace_conflicts (id, position, edited_file_id, "
            "kind, title, message, selected_raw_file_id, resolution) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (qsizetype i = 0; i < conflicts.size(); ++i) {
            const LearnConflict& c = conflicts[i];
            insertRow(db, sql, [&](sqlite3_stmt* s) {
                bindUUID(c.id, s, 1);
                bindPosition(i, s, 2);
                bindUUID(c.editedFileID, s, 3);
                bindTextValue(rawValue(c.kind), s, 4);
                bindTextValue(c.title, s, 5);
                bindTextValue(c.message, s, 6);
                bindOptionalUuid(c.selectedRawFileID, s, 7);
                bindOptionalText(c.resolution ? std::optional<QString>(rawValue(*c.resolution)) : std::nullopt, s, 8);
            });
            saveRawFileIDs(db, "creative_library_pairing_workspace_conflict_raw_file_ids", "conflict_id", c.id,
                           c.candidateRawFileIDs);
        }
    }

    // MARK: Interpretation results

    QList<LearnInterpretationResult> loadInterpretationResults() {
        openIfNeeded();
        return fetchInterpretationResultRows(connection_.handle(),
                                             QStringLiteral("SELECT ") + kResultColumns +
                                                 QStringLiteral(" FROM creative_library_interpretation_results "
                                                                "ORDER BY completed_at ASC, started_at ASC"));
    }

    void saveInterpretationResult(const LearnInterpretationResult& result) {
        openIfNeeded();
        sqlite3* db = connection_.handle();
        inTransaction([&] {
            QString sql = QStringLiteral("INSERT OR REPLACE INTO creative_library_interpretation_results (") +
                          kResultColumns + QStringLiteral(") VALUES (?");
            for (int i = 1; i < 36; ++i) {
                sql += QStringLiteral(", ?");
            }
            sql += QLatin1Char(')');
            insertRow(db, sql, [&](sqlite3_stmt* s) { bindInterpretationResult(result, s); });
        });
    }

    static void bindInterpretationResult(const LearnInterpretationResult& r, sqlite3_stmt* s) {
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
        bindOptionalText(encodeUUIDList(r.trainedProfileIDs), s, 36);
    }

    void deleteAllInterpretationResults() {
        openIfNeeded();
        sqlite3* db = connection_.handle();
        inTransaction(
            [db] { executeSQL(QStringLiteral("DELETE FROM creative_library_interpretation_results"), db); });
    }

    void deleteInterpretationResult(const QUuid& id) {
        try {
            openIfNeeded();
            sqlite3* db = connection_.handle();
            inTransaction([&] {
                executeSQL(QStringLiteral("DELETE FROM creative_library_interpretation_results WHERE id = ?"), db,
                           [&id](sqlite3_stmt* s) { checkBind(bindText(uuidText(id), s, 1), s); });
            });
        } catch (const std::exception& error) {
            qCWarning(lcLearnRepository) << "Deleting an interpretation result failed:" << error.what();
        }
    }

    void markInterpretationResultsTrained(const QList<QUuid>& resultIDs, const QUuid& profileID) {
        if (resultIDs.isEmpty()) {
            return;
        }
        try {
            openIfNeeded();
            sqlite3* db = connection_.handle();
            inTransaction([&] {
                for (const QUuid& resultID : resultIDs) {
                    insertRow(db,
                              QStringLiteral("UPDATE creative_library_interpretation_results "
                                             "SET trained_at = ?, trained_profile_ids = ? WHERE id = ?"),
                              [&](sqlite3_stmt* s) { mergeTrainedProfileID(db, s, resultID, profileID); });
                }
            });
        } catch (const std::exception& error) {
            qCWarning(lcLearnRepository) << "Marking interpretation results as trained failed:" << error.what();
        }
    }

    // Read inside the mark's own write transaction, so no other write comes in between.
    static QList<QUuid> loadTrainedProfileIDs(sqlite3* db, const QUuid& resultID) {
        const QList<LearnInterpretationResult> rows = fetchInterpretationResultRows(
            db,
            QStringLiteral("SELECT ") + kResultColumns +
                QStringLiteral(" FROM creative_library_interpretation_results WHERE id = ? LIMIT 1"),
            [&resultID](sqlite3_stmt* s) { bindUUIDParameter(s, resultID); });
        return rows.isEmpty() ? QList<QUuid>() : rows.first().trainedProfileIDs;
    }

    static void mergeTrainedProfileID(sqlite3* db, sqlite3_stmt* s, const QUuid& resultID, const QUuid& profileID) {
        bindDate(QDateTime::currentDateTimeUtc(), s, 1);
        QList<QUuid> merged = loadTrainedProfileIDs(db, resultID);
        merged.append(profileID);
        std::sort(merged.begin(), merged.end(), identifierTextLess);
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        bindOptionalText(encodeUUIDList(merged), s, 2);
        checkBind(bindText(uuidText(resultID), s, 3), s);
    }

private:
    std::optional<QString> databasePath_;
    std::chrono::milliseconds busyTimeout_;
    SQLiteConnection connection_;
    bool schemaPrepared_ = false;
    bool documentLoaded_ = false;
    // Every operation runs on this one thread, one at a time, in request order.
    std::unique_ptr<SerialExecutor> executor_ = std::make_unique<SerialExecutor>();
};

// MARK: Public interface

LearnRepository::LearnRepository(std::optional<QString> databasePath, std::chrono::milliseconds busyTimeout)
    : impl_(std::make_unique<Impl>(std::move(databasePath), busyTimeout)) {}

LearnRepository::~LearnRepository() = default;

QFuture<void> LearnRepository::openIfNeeded() {
    return impl_->submit([impl = impl_.get()] { impl->openIfNeeded(); });
}

QFuture<LearnDocument> LearnRepository::loadDocument() {
    return impl_->submit([impl = impl_.get()] { return impl->loadDocument(); });
}

QFuture<void> LearnRepository::saveDocument(LearnDocument document) {
    return impl_->submit([impl = impl_.get(), document = std::move(document)] { impl->saveDocument(document); });
}

QFuture<QList<LearnInterpretationResult>> LearnRepository::loadInterpretationResults() {
    return impl_->submit([impl = impl_.get()] { return impl->loadInterpretationResults(); });
}

QFuture<void> LearnRepository::saveInterpretationResult(LearnInterpretationResult result) {
    return impl_->submit(
        [impl = impl_.get(), result = std::move(result)] { impl->saveInterpretationResult(result); });
}

QFuture<void> LearnRepository::deleteAllInterpretationResults() {
    return impl_->submit([impl = impl_.get()] { impl->deleteAllInterpretationResults(); });
}

QFuture<void> LearnRepository::deleteInterpretationResult(QUuid resultID) {
    return impl_->submit([impl = impl_.get(), resultID] { impl->deleteInterpretationResult(resultID); });
}

QFuture<void> LearnRepository::markInterpretationResultsTrained(QList<QUuid> resultIDs, QUuid profileID) {
    if (resultIDs.isEmpty()) {
        return QtFuture::makeReadyFuture();
    }
    return impl_->submit([impl = impl_.get(), resultIDs = std::move(resultIDs), profileID] {
        impl->markInterpretationResultsTrained(resultIDs, profileID);
    });
}

std::optional<QString> LearnRepository::encodeUUIDList(const QList<QUuid>& ids) {
    if (ids.isEmpty()) {
        return QStringLiteral("[]");
    }
    QJsonArray array;
    for (const QUuid& id : ids) {
        array.append(uuidText(id));
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<QUuid> LearnRepository::decodeUUIDList(const std::optional<QString>& text) {
    if (!text) {
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return {};
    }
    const QJsonArray array = document.array();
    QList<QUuid> ids;
    for (const QJsonValue& value : array) {
        if (!value.isString()) {
            return {};
        }
        if (const std::optional<QUuid> id = parseUuid(value.toString())) {
            ids.append(*id);
        }
    }
    return ids;
}

} // namespace tavrin
