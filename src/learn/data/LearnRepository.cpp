/*
 * Implements the repository's public operations and its connection handling. Each public method
 * moves its arguments into a lambda and hands it to Impl::submit, which runs it on the
 * repository's own executor; the lambdas capture the raw Impl pointer, which stays valid because
 * the destructor lets the executor finish its queue before the connection closes. On that thread
 * openIfNeeded resolves the path, opens the SQLite connection, sets the busy time-out and foreign
 * keys and prepares the schema, and inTransaction wraps writes and retries them while another
 * connection holds the lock. The static helpers turn identifier lists into stored JSON text and
 * back.
 */
#include "learn/data/LearnRepository.h"

#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "learn/data/LearnRepositoryInternal.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tavrin {

Q_LOGGING_CATEGORY(lcLearnRepository, "app.tavrin.LearnRepository")

// MARK: Connection

LearnRepository::Impl::Impl(std::optional<QString> databasePath, std::chrono::milliseconds busyTimeout,
                            std::chrono::milliseconds busyRetryLimit)
    : busyTimeout_(busyTimeout), busyRetryLimit_(busyRetryLimit) {
    // A given path is kept as is; without one the default location is resolved now, and a failure
    // is only logged so that construction does not throw.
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

// The order matters: queued lambdas still use connection_, so the executor must finish before the
// connection is closed.
LearnRepository::Impl::~Impl() {
    executor_.reset(); // runs what is still queued, then stops its thread
    connection_.close();
}

void LearnRepository::Impl::openIfNeeded() {
    if (!connection_.isOpen()) {
        // Empty only when the constructor's attempt failed; resolving again here lets the error
        // reach the caller through the operation's future.
        if (!databasePath_) {
            // Throws the folder's own error: the database goes nowhere else.
            databasePath_ = applicationSupportDirectory() + QLatin1Char('/') + kDatabaseFileName;
        }
        // If open throws, the assignment never happens and connection_ stays closed, so the next
        // call tries again from the start.
        connection_ = SQLiteConnection::open(*databasePath_);
    }
    // Set on every call: a connection reopened after a failed rollback starts from the default.
    if (sqlite3_busy_timeout(connection_.handle(), static_cast<int>(busyTimeout_.count())) != SQLITE_OK) {
        throw sqliteError(connection_.handle());
    }
    // SQLite keeps foreign-key enforcement per connection, so it is switched on at every call
    // rather than trusted to have survived a reopen.
    executeSQL(QStringLiteral("PRAGMA foreign_keys = ON;"), connection_);
    // The flag is set only after prepareSchema returns, so a throw leaves it false and the whole
    // schema is prepared again at the next call.
    if (!schemaPrepared_) {
        learnrepository::prepareSchema(connection_);
        schemaPrepared_ = true;
    }
}

void LearnRepository::Impl::inTransaction(const std::function<void()>& writes) {
    // The deadline is started once, before the first attempt, so the retries as a whole are
    // bounded by busyRetryLimit_ (60000 ms by default), each attempt itself waiting up to
    // busyTimeout_.
    const QDeadlineTimer deadline(busyRetryLimit_);
    for (;;) {
        try {
            writeTransaction(connection_, writes);
            return;
        } catch (const SQLiteError& error) {
            // Another connection (the catalog's long batch) holds the write lock: every attempt
            // has already waited the busy time-out, so try again until the limit.
            if ((error.code() & 0xff) != SQLITE_BUSY || deadline.hasExpired()) {
                throw;
            }
            qCInfo(lcLearnRepository) << "The database is busy; trying the Learn write again";
        }
    }
}

// MARK: Public interface

LearnRepository::LearnRepository(std::optional<QString> databasePath, std::chrono::milliseconds busyTimeout,
                                 std::chrono::milliseconds busyRetryLimit)
    : impl_(std::make_unique<Impl>(std::move(databasePath), busyTimeout, busyRetryLimit)) {}

LearnRepository::~LearnRepository() = default;

QFuture<void> LearnRepository::openIfNeeded() {
    return impl_->submit([impl = impl_.get()] { impl->openIfNeeded(); });
}

QFuture<LoadedLearnDocument> LearnRepository::loadDocument() {
    return impl_->submit([impl = impl_.get()] { return impl->loadDocument(); });
}

QFuture<void> LearnRepository::saveDocument(LearnDocument document, quint64 loadGeneration) {
    // The document is moved into the lambda, so the work queued on the repository thread holds its
    // own value after the caller returns.
    return impl_->submit([impl = impl_.get(), document = std::move(document), loadGeneration] {
        impl->saveDocument(document, loadGeneration);
    });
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
    // Checked on the caller's thread: an empty list returns an already finished future and queues
    // nothing.
    if (resultIDs.isEmpty()) {
        return async::ready();
    }
    return impl_->submit([impl = impl_.get(), resultIDs = std::move(resultIDs), profileID] {
        impl->markInterpretationResultsTrained(resultIDs, profileID);
    });
}

// The empty list gives the literal "[]" without building a JSON document; the optional return
// always holds a value here.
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

// Absent text, unparsable JSON, a non-array or any non-string element makes the whole list empty,
// while a string that parseUuid rejects is dropped alone: an array of a number and a valid id
// gives none, but of a bad string and a valid id gives one.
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
