// Loading and saving the Learn document: files, profiles, the pairing workspace and the
// selected profile.
#include "learn/data/LearnRepositoryInternal.h"

#include "core/Error.h"
#include "core/Identifiers.h"

namespace tavrin {

using namespace learnrepository;

namespace {

// Reads the profiles in stored position order, then runs one folder query per profile bound to its
// id, so a profile's folders come back in the order they were saved.
QList<LearnProfile> loadProfiles(SQLiteConnection& connection) {
    QList<LearnProfile> profiles = queryRows<LearnProfile>(
        connection,
        QStringLiteral("SELECT id, name, created_at, updated_at, last_trained_at, last_training_summary, "
                       "trained_model_path FROM creative_library_profiles ORDER BY position ASC"),
        SQLiteBinder{}, profileFromRow);
    for (LearnProfile& profile : profiles) {
        profile.sourceFolderPaths = fetchTexts(
            connection,
            QStringLiteral("SELECT folder_path FROM creative_library_profile_source_folders "
                           "WHERE profile_id = ? ORDER BY position ASC"),
            [&profile](sqlite3_stmt* s) { bindUUIDParameter(s, profile.id); });
    }
    return profiles;
}

// Candidates come back in position order; each candidate's raw-file id list is then fetched with
// its own query, bound to the candidate's id.
QList<LearnPairCandidate> loadWorkspacePairCandidates(SQLiteConnection& connection) {
    QList<LearnPairCandidate> candidates = queryRows<LearnPairCandidate>(
        connection,
        QStringLiteral("SELECT id, edited_file_id, raw_file_id, confidence, reason, status, "
                       "selected_raw_file_id FROM creative_library_pairing_workspace_pair_candidates "
                       "ORDER BY position ASC"),
        SQLiteBinder{}, pairCandidateFromRow);
    // The statement text is built once, outside the loop, and reused for every candidate.
    const QString idsSql =
        rawFileIDSelect("creative_library_pairing_workspace_pair_candidate_raw_file_ids", "candidate_id");
    for (LearnPairCandidate& candidate : candidates) {
        candidate.candidateRawFileIDs = fetchIdentifiers(
            connection, idsSql, [&candidate](sqlite3_stmt* s) { bindUUIDParameter(s, candidate.id); });
    }
    return candidates;
}

// Follows the same pattern as the candidates: rows by position, then one raw-file id query per
// conflict keyed by the conflict id.
QList<LearnConflict> loadWorkspaceConflicts(SQLiteConnection& connection) {
    QList<LearnConflict> conflicts = queryRows<LearnConflict>(
        connection,
        QStringLiteral("SELECT id, edited_file_id, kind, title, message, selected_raw_file_id, resolution "
                       "FROM creative_library_pairing_workspace_conflicts ORDER BY position ASC"),
        SQLiteBinder{}, conflictFromRow);
    const QString idsSql = rawFileIDSelect("creative_library_pairing_workspace_conflict_raw_file_ids", "conflict_id");
    for (LearnConflict& conflict : conflicts) {
        conflict.candidateRawFileIDs =
            fetchIdentifiers(connection, idsSql, [&conflict](sqlite3_stmt* s) { bindUUIDParameter(s, conflict.id); });
    }
    return conflicts;
}

// Only the first row by position is used, matching saveWorkspace, which writes its single row at
// position 0. With no row there is no workspace, and its folders, candidates and conflicts are not
// read at all.
std::optional<LearnPairingWorkspace> loadPairingWorkspace(SQLiteConnection& connection) {
    const QList<LearnPairingWorkspace> rows = queryRows<LearnPairingWorkspace>(
        connection,
        QStringLiteral("SELECT id, name, created_at, updated_at, state "
                       "FROM creative_library_pairing_workspace ORDER BY position ASC"),
        SQLiteBinder{}, workspaceFromRow);
    if (rows.isEmpty()) {
        return std::nullopt;
    }
    LearnPairingWorkspace workspace = rows.first();
    // Folders, candidates and conflicts are read without filtering by workspace id, so they are
    // all taken as belonging to the one workspace.
    workspace.sourceFolderPaths = fetchTexts(
        connection, QStringLiteral("SELECT folder_path FROM creative_library_pairing_workspace_source_folders "
                                   "ORDER BY position ASC"));
    workspace.pairCandidates = loadWorkspacePairCandidates(connection);
    workspace.conflicts = loadWorkspaceConflicts(connection);
    return workspace;
}

// Reads the row keyed by kSelectedProfileKey; a missing row and text that parseUuid rejects both
// give no selection.
std::optional<QUuid> loadSelectedProfileID(SQLiteConnection& connection) {
    const QStringList values = fetchTexts(
        connection,
        QStringLiteral("SELECT metadata_value FROM creative_library_metadata WHERE metadata_key = ? LIMIT 1"),
        [](sqlite3_stmt* s) { checkBind(bindText(kSelectedProfileKey, s, 1), s); });
    return values.isEmpty() ? std::nullopt : parseUuid(values.first());
}

// Writes nothing when no profile is selected.
void saveMetadata(SQLiteConnection& connection, const std::optional<QUuid>& selectedProfileID) {
    if (!selectedProfileID) {
        return;
    }
    executeSQL(QStringLiteral("INSERT OR REPLACE INTO creative_library_metadata (metadata_key, metadata_value) "
                              "VALUES (?, ?)"),
               connection, [&](sqlite3_stmt* s) {
                   checkBind(bindText(kSelectedProfileKey, s, 1), s);
                   bindUUID(*selectedProfileID, s, 2);
               });
}

// Each file's index in the list is stored as its position, which the ORDER BY position in
// loadDocument uses to restore the list order.
void saveIndexedFiles(SQLiteConnection& connection, const QList<LearnFileRecord>& files) {
    const QString sql = QStringLiteral(
        "INSERT OR REPLACE INTO creative_library_indexed_files (position, id, file_path, file_name, "
        "file_extension, folder_path, file_size, modified_at, captured_at, sequence_number, kind) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (qsizetype i = 0; i < files.size(); ++i) {
        const LearnFileRecord& f = files[i];
        executeSQL(sql, connection, [&](sqlite3_stmt* s) {
            bindPosition(i, s, 1);
            bindUUID(f.id, s, 2);
            bindTextValue(f.filePath, s, 3);
            bindTextValue(f.fileName, s, 4);
            bindTextValue(f.fileExtension, s, 5);
            bindTextValue(f.folderPath, s, 6);
            bindInteger(f.fileSize, s, 7);
            bindDate(f.modifiedAt, s, 8);
            bindDate(f.capturedAt, s, 9);
            // The sequence number is stored as decimal text, so 42 becomes "42", and a missing one
            // is bound as absent.
            bindOptionalText(f.sequenceNumber ? std::optional<QString>(QString::number(*f.sequenceNumber))
                                              : std::nullopt,
                             s, 10);
            // The file type is stored as its raw text, not as an enumeration ordinal.
            bindTextValue(rawValue(f.fileType), s, 11);
        });
    }
}

// Each profile row is followed at once by its folder rows, whose positions count from 0 within
// that profile, so the order of the folders survives a round trip.
void saveProfiles(SQLiteConnection& connection, const QList<LearnProfile>& profiles) {
    const QString profileSql = QStringLiteral(
        "INSERT OR REPLACE INTO creative_library_profiles (position, id, name, created_at, updated_at, "
        "last_trained_at, last_training_summary, trained_model_path) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const QString folderSql = QStringLiteral(
        "INSERT OR REPLACE INTO creative_library_profile_source_folders (profile_id, position, folder_path) "
        "VALUES (?, ?, ?)");
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const LearnProfile& p = profiles[i];
        executeSQL(profileSql, connection, [&](sqlite3_stmt* s) {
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
            executeSQL(folderSql, connection, [&](sqlite3_stmt* s) {
                bindUUID(p.id, s, 1);
                bindPosition(j, s, 2);
                bindTextValue(p.sourceFolderPaths[j], s, 3);
            });
        }
    }
}

// The workspace is written at position 0, the row the loader takes first.
void saveWorkspace(SQLiteConnection& connection, const LearnPairingWorkspace& w) {
    executeSQL(QStringLiteral("INSERT OR REPLACE INTO creative_library_pairing_workspace "
                              "(position, id, name, created_at, updated_at, state) "
                              "VALUES (?, ?, ?, ?, ?, ?)"),
               connection, [&](sqlite3_stmt* s) {
                   bindPosition(0, s, 1);
                   bindUUID(w.id, s, 2);
                   bindTextValue(w.name, s, 3);
                   bindDate(w.createdAt, s, 4);
                   bindDate(w.updatedAt, s, 5);
                   bindTextValue(rawValue(w.state), s, 6);
               });
}

// Folder rows carry no workspace id, only their position, since there is at most one workspace.
void saveWorkspaceSourceFolders(SQLiteConnection& connection, const QStringList& folders) {
    const QString sql = QStringLiteral(
        "INSERT OR REPLACE INTO creative_library_pairing_workspace_source_folders (position, folder_path) "
        "VALUES (?, ?)");
    for (qsizetype i = 0; i < folders.size(); ++i) {
        executeSQL(sql, connection, [&](sqlite3_stmt* s) {
            bindPosition(i, s, 1);
            bindTextValue(folders[i], s, 2);
        });
    }
}

// Optional raw-file ids are bound as optional values, so a missing raw file or selection is stored
// as absent; saveRawFileIDs then writes this candidate's list of raw-file ids under its id.
void saveWorkspacePairCandidates(SQLiteConnection& connection, const QList<LearnPairCandidate>& candidates) {
    const QString sql = QStringLiteral(
        "INSERT OR REPLACE INTO creative_library_pairing_workspace_pair_candidates (id, position, "
        "edited_file_id, raw_file_id, confidence, reason, status, selected_raw_file_id) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const LearnPairCandidate& c = candidates[i];
        executeSQL(sql, connection, [&](sqlite3_stmt* s) {
            bindUUID(c.id, s, 1);
            bindPosition(i, s, 2);
            bindUUID(c.editedFileID, s, 3);
            bindOptionalUuid(c.rawFileID, s, 4);
            bindReal(c.confidence, s, 5);
            bindTextValue(c.reason, s, 6);
            bindTextValue(rawValue(c.status), s, 7);
            bindOptionalUuid(c.selectedRawFileID, s, 8);
        });
        saveRawFileIDs(connection, "creative_library_pairing_workspace_pair_candidate_raw_file_ids", "candidate_id",
                       c.id, c.candidateRawFileIDs);
    }
}

void saveWorkspaceConflicts(SQLiteConnection& connection, const QList<LearnConflict>& conflicts) {
    const QString sql = QStringLiteral(
        "INSERT OR REPLACE INTO creative_library_pairing_workspace_conflicts (id, position, edited_file_id, "
        "kind, title, message, selected_raw_file_id, resolution) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (qsizetype i = 0; i < conflicts.size(); ++i) {
        const LearnConflict& c = conflicts[i];
        executeSQL(sql, connection, [&](sqlite3_stmt* s) {
            bindUUID(c.id, s, 1);
            bindPosition(i, s, 2);
            bindUUID(c.editedFileID, s, 3);
            bindTextValue(rawValue(c.kind), s, 4);
            bindTextValue(c.title, s, 5);
            bindTextValue(c.message, s, 6);
            bindOptionalUuid(c.selectedRawFileID, s, 7);
            // A conflict with no resolution stores none; otherwise its resolution is stored as raw
            // text.
            bindOptionalText(c.resolution ? std::optional<QString>(rawValue(*c.resolution)) : std::nullopt, s, 8);
        });
        saveRawFileIDs(connection, "creative_library_pairing_workspace_conflict_raw_file_ids", "conflict_id", c.id,
                       c.candidateRawFileIDs);
    }
}

} // namespace

// Every part is read before the generation advances, so a query that throws leaves
// loadedGeneration_ unchanged and hands out no generation.
LoadedLearnDocument LearnRepository::Impl::loadDocument() {
    openIfNeeded();
    LearnDocument document;
    document.files = queryRows<LearnFileRecord>(
        connection_,
        QStringLiteral("SELECT position, id, file_path, file_name, file_extension, folder_path, file_size, "
                       "modified_at, captured_at, sequence_number, kind "
                       "FROM creative_library_indexed_files ORDER BY position ASC"),
        SQLiteBinder{}, indexedFileFromRow);
    document.profiles = loadProfiles(connection_);
    document.pairingWorkspace = loadPairingWorkspace(connection_);
    document.selectedProfileID = loadSelectedProfileID(connection_);
    // lastGeneration_ only grows, so each successful load gets a new number: after loads 1 and 2,
    // a save naming 1 is refused with code 2.
    loadedGeneration_ = ++lastGeneration_;
    return LoadedLearnDocument{std::move(document), loadedGeneration_};
}

void LearnRepository::Impl::saveDocument(const LearnDocument& document, quint64 loadGeneration) {
    // Both generation checks come before openIfNeeded, so a refused save does not open or touch
    // the database.
    if (loadedGeneration_ == 0) {
        throw Error(QStringLiteral("TavrinApp.Learn"), 1,
                    QStringLiteral("The Learn library has not been loaded yet, so it cannot be saved."));
    }
    if (loadGeneration != loadedGeneration_) {
        // Built on an older load, or on none the caller has seen: saving it could replace what
        // the latest load found with a document that never contained it.
        throw Error(QStringLiteral("TavrinApp.Learn"), 2,
                    QStringLiteral("The Learn library was loaded again before this change was saved, so it "
                                   "was not saved."));
    }
    openIfNeeded();
    // Deleting and rewriting inside one transaction means rows missing from the document
    // disappear, and a failure at any step leaves the stored document as it was; a busy retry runs
    // the whole closure again from the deletion.
    inTransaction([&] {
        deleteDocumentTables(connection_);
        saveMetadata(connection_, document.selectedProfileID);
        saveIndexedFiles(connection_, document.files);
        saveProfiles(connection_, document.profiles);
        // Without a workspace none of the workspace tables are written, so the stored document
        // then has no workspace either.
        if (const auto& workspace = document.pairingWorkspace) {
            saveWorkspace(connection_, *workspace);
            saveWorkspaceSourceFolders(connection_, workspace->sourceFolderPaths);
            saveWorkspacePairCandidates(connection_, workspace->pairCandidates);
            saveWorkspaceConflicts(connection_, workspace->conflicts);
        }
    });
}

} // namespace tavrin
