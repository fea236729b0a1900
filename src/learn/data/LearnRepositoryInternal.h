#pragma once

// The parts of LearnRepository, one concern per file: the connection and the public interface
// (LearnRepository.cpp), the schema (LearnRepositorySchema.cpp), row mapping
// (LearnRepositoryRows.cpp), the document (LearnRepositoryDocument.cpp) and the interpretation
// results (LearnRepositoryResults.cpp). Only the repository's own sources include this header.
// Every statement goes through the connection object, which keeps it prepared for the next use.

#include "catalog/SQLiteHelpers.h"
#include "catalog/SerialExecutor.h"
#include "core/Async.h"
#include "learn/data/LearnRepository.h"

#include <QLoggingCategory>
#include <functional>

namespace tavrin {

Q_DECLARE_LOGGING_CATEGORY(lcLearnRepository)

namespace learnrepository {

// MARK: Schema (LearnRepositorySchema.cpp)

// Creates the tables and indexes that are missing; each statement is checked.
void prepareSchema(SQLiteConnection& connection);
// Empties every document table (never the results table).
void deleteDocumentTables(SQLiteConnection& connection);

// The metadata key of the selected profile.
extern const QString kSelectedProfileKey;
// The 36 result columns, in the order of both the INSERT and the SELECTs.
extern const QString kResultColumns;

// MARK: Row mapping (LearnRepositoryRows.cpp)
// Each reader decodes one row of its SELECT; values that do not decode take their fallbacks.
// The lists a record owns are filled in by the loaders.

// position, id, file_path, file_name, file_extension, folder_path, file_size, modified_at,
// captured_at, sequence_number, kind
LearnFileRecord indexedFileFromRow(sqlite3_stmt* statement);
// id, name, created_at, updated_at, last_trained_at, last_training_summary, trained_model_path
LearnProfile profileFromRow(sqlite3_stmt* statement);
// id, name, created_at, updated_at, state
LearnPairingWorkspace workspaceFromRow(sqlite3_stmt* statement);
// id, edited_file_id, raw_file_id, confidence, reason, status, selected_raw_file_id
LearnPairCandidate pairCandidateFromRow(sqlite3_stmt* statement);
// id, edited_file_id, kind, title, message, selected_raw_file_id, resolution
LearnConflict conflictFromRow(sqlite3_stmt* statement);
// kResultColumns
LearnInterpretationResult interpretationResultFromRow(sqlite3_stmt* statement);

// The text of column 0 of every row.
QStringList fetchTexts(SQLiteConnection& connection, const QString& sql, const SQLiteBinder& binder = {});
// The identifiers among the texts of column 0, in row order; other texts are dropped.
QList<QUuid> fetchIdentifiers(SQLiteConnection& connection, const QString& sql, const SQLiteBinder& binder = {});

void bindPosition(qsizetype position, sqlite3_stmt* statement, int index);
void bindOptionalUuid(const std::optional<QUuid>& id, sqlite3_stmt* statement, int index);

// The list tables whose rows belong to one owner (a candidate or a conflict).
QString rawFileIDInsert(const char* table, const char* ownerColumn);
QString rawFileIDSelect(const char* table, const char* ownerColumn);
void saveRawFileIDs(SQLiteConnection& connection, const char* table, const char* ownerColumn, const QUuid& owner,
                    const QList<QUuid>& ids);

} // namespace learnrepository

class LearnRepository::Impl {
public:
    Impl(std::optional<QString> databasePath, std::chrono::milliseconds busyTimeout,
         std::chrono::milliseconds busyRetryLimit);
    ~Impl();

    template <typename Work>
    auto submit(Work work) -> QFuture<std::invoke_result_t<Work>> {
        return async::runVia([this](std::function<void()> task) { executor_->post(std::move(task)); }, std::move(work));
    }

    // The connection (LearnRepository.cpp)
    void openIfNeeded();

    // The document (LearnRepositoryDocument.cpp)
    LoadedLearnDocument loadDocument();
    void saveDocument(const LearnDocument& document, quint64 loadGeneration);

    // The interpretation results (LearnRepositoryResults.cpp)
    QList<LearnInterpretationResult> loadInterpretationResults();
    void saveInterpretationResult(const LearnInterpretationResult& result);
    void deleteAllInterpretationResults();
    void deleteInterpretationResult(const QUuid& id);
    void markInterpretationResultsTrained(const QList<QUuid>& resultIDs, const QUuid& profileID);

private:
    // One write transaction, tried again while the database stays busy, up to the retry limit.
    void inTransaction(const std::function<void()>& writes);

    std::optional<QString> databasePath_;
    std::chrono::milliseconds busyTimeout_;
    std::chrono::milliseconds busyRetryLimit_;
    SQLiteConnection connection_;
    bool schemaPrepared_ = false;
    // The generation of the latest load that succeeded; 0 before the first.
    quint64 loadedGeneration_ = 0;
    quint64 lastGeneration_ = 0;
    // Every operation runs on this one thread, one at a time, in request order.
    std::unique_ptr<SerialExecutor> executor_ = std::make_unique<SerialExecutor>();
};

} // namespace tavrin
