#pragma once

#include "learn/data/LearnDocument.h"
#include "learn/data/LearnInterpretationResult.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QUuid>
#include <chrono>
#include <memory>
#include <optional>

namespace tavrin {

// What a load gives: the document, and the generation a save must name to replace it.
struct LoadedLearnDocument {
    LearnDocument document;
    // Names this load. Only a caller that has received the load's result knows it.
    quint64 loadGeneration = 0;
};

// Keeps the Learn document and the interpretation results in the catalog's database file, in the
// tables named creative_library_*. The repository is a serialised component: it owns its own
// connection and runs its operations one at a time, in the order they were requested, on a thread
// of its own. Every operation returns at once with a future; failures (errors of domain
// "TavrinApp.SQLite" unless stated) travel in the future, so `result()` or `waitForFinished()`
// rethrows them. A continuation attached without a context object runs on the repository's own
// thread: it may request further operations but must never wait for one there, since that
// operation can only run after the continuation returns.
//
// Writes share the file with the catalog, whose long writes hold its lock for seconds: a write
// that finds the database busy is tried again until `busyRetryLimit` has passed, and only then
// fails (SQLITE_BUSY).
class LearnRepository {
public:
    static constexpr std::chrono::milliseconds kDefaultBusyTimeout{5000};
    static constexpr std::chrono::milliseconds kDefaultBusyRetryLimit{60000};

    // Without a path the database is "tavrin.sqlite3" in the application's data folder. When that
    // folder cannot be resolved or created, opening fails with that error; the database is never
    // placed anywhere else. Construction touches no file. `busyTimeout` is how long a statement
    // waits for a lock held by another connection (the catalog's) before failing as busy;
    // `busyRetryLimit` how long a write keeps trying again after that.
    explicit LearnRepository(std::optional<QString> databasePath = std::nullopt,
                             std::chrono::milliseconds busyTimeout = kDefaultBusyTimeout,
                             std::chrono::milliseconds busyRetryLimit = kDefaultBusyRetryLimit);
    // Waits for the operations already requested, then closes the connection.
    ~LearnRepository();
    LearnRepository(const LearnRepository&) = delete;
    LearnRepository& operator=(const LearnRepository&) = delete;

    // Opens the connection when there is none and prepares the schema until that has succeeded
    // once; turns foreign keys on at every call. A failed open leaves no connection; a failed
    // schema statement is retried, with all the others, at the next call.
    QFuture<void> openIfNeeded();

    // The operations below open the connection themselves when it is missing.

    // Reads the whole document. Values that do not decode take fallbacks; only a failing query
    // fails the load, and then nothing of it is returned; a failed load may be asked again.
    QFuture<LoadedLearnDocument> loadDocument();
    // Rewrites every document table in one transaction: all of the document or, on failure, the
    // previous one. The save names the load its document was built on, and is refused unless
    // that is the latest load that succeeded: error of domain "TavrinApp.Learn", code 1, when no
    // load has succeeded yet; code 2 when the load is not the latest. So a document that never
    // saw the stored one (a save requested before the caller had the load's result) cannot
    // replace it. A refused save changes nothing.
    QFuture<void> saveDocument(LearnDocument document, quint64 loadGeneration);

    // Results with no completion date first, then by completion, then by start.
    QFuture<QList<LearnInterpretationResult>> loadInterpretationResults();
    // Keeps one result per pair: a saved result replaces any stored one with its id or its pair.
    QFuture<void> saveInterpretationResult(LearnInterpretationResult result);
    QFuture<void> deleteAllInterpretationResults();
    // An id that is not stored deletes nothing; a failure (also of the open) reaches the caller.
    QFuture<void> deleteInterpretationResult(QUuid resultID);
    // Adds the profile to each listed result's trained profiles (each once, sorted by identifier
    // text) and sets its training time to now, all results or none. A failure (also of the open)
    // reaches the caller, who must not take the results as trained. An empty list does not even
    // open the database.
    QFuture<void> markInterpretationResultsTrained(QList<QUuid> resultIDs, QUuid profileID);

    // The stored text of an identifier list: a compact JSON array of upper-case identifier texts.
    static std::optional<QString> encodeUUIDList(const QList<QUuid>& ids);
    // Absent text or anything but a JSON array of strings gives the empty list; strings that are
    // not identifiers are dropped.
    static QList<QUuid> decodeUUIDList(const std::optional<QString>& text);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace tavrin
