#pragma once

// A thin layer over the SQLite C API shared by every owner of a database connection.
//
// Rules every caller can rely on:
// - Every SQLite failure is thrown as `SQLiteError` (domain "TavrinApp.SQLite", SQLite's result
//   code and message).
// - A step result other than a row or done is a failure: a query never returns the rows read
//   before it, a count never falls back to 0.
// - A statement never outlives the call that uses it: it is finalized, or, when it came from a
//   connection object's cache, reset with its bindings cleared. The functions keep no state.
// - Connections opened here wait up to 5 s for a lock held by another connection and use WAL, so
//   the catalog and the Learn repository can write the same file from their own threads. A
//   connection is used by one thread at a time (its owner's serial executor); SQLite does not lock
//   it for us.

#include "catalog/SQLiteError.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

namespace tavrin {

// The error of the connection's current result code and message; "sqlite error" when there is no
// connection or SQLite gives no message. An I/O error caused by a full disk, a quota or a file
// size limit is reported as SQLITE_FULL ("database or disk is full"); `callErrno` is errno as the
// failed call left it, which tells these apart where SQLite itself recorded no system error.
SQLiteError sqliteError(sqlite3* connection, int callErrno = 0);
// `sqliteError` of the statement's connection.
SQLiteError sqliteError(sqlite3_stmt* statement);

// Binds the parameters of a prepared statement; throws on failure (usually `SQLiteError`). A list
// of binders is applied in order, each binder knowing its own 1-based parameter index.
using SQLiteBinder = std::function<void(sqlite3_stmt*)>;
using SQLiteBinders = std::vector<SQLiteBinder>;

// Reads the current row of a statement into a value; never fails.
template <typename T>
using SQLiteRowReader = std::function<T(sqlite3_stmt*)>;

class SQLiteStatement;

// One open connection, closed when the object ends. Move-only.
//
// The overloads of the helpers below that take a connection object (rather than a raw handle) keep
// their prepared statements on it for reuse, keyed by SQL text: a statement is reset and its
// bindings cleared after each use, and all of them are finalized when the connection closes.
class SQLiteConnection {
public:
    SQLiteConnection() = default;
    ~SQLiteConnection();
    SQLiteConnection(SQLiteConnection&& other) noexcept;
    SQLiteConnection& operator=(SQLiteConnection&& other) noexcept;
    SQLiteConnection(const SQLiteConnection&) = delete;
    SQLiteConnection& operator=(const SQLiteConnection&) = delete;

    // Opens the file (created when missing), sets the 5 s busy timeout and WAL journal mode.
    // A file that is not a database fails here with SQLite's "file is not a database".
    static SQLiteConnection open(const QString& path);

    sqlite3* handle() const noexcept { return handle_; }
    const QString& path() const noexcept { return path_; }
    bool isOpen() const noexcept { return handle_ != nullptr; }

    // Closes the connection (rolling back any transaction still open on it) and opens the same file
    // again. If opening fails the connection stays closed and the error is thrown.
    void reopen();
    void close() noexcept;

private:
    friend class SQLiteStatement;
    struct CachedStatement {
        sqlite3_stmt* statement = nullptr;
        bool inUse = false;
    };

    void finalizeCachedStatements() noexcept;

    sqlite3* handle_ = nullptr;
    QString path_;
    // Nodes of an unordered_map keep their address, so a statement in use can point at its entry.
    std::unordered_map<QString, CachedStatement> statements_;
};

// A prepared statement finalized when the object ends. Move-only.
class SQLiteStatement {
public:
    // Prepares the first statement of the text; throws `sqliteError` of the connection.
    SQLiteStatement(sqlite3* connection, const QString& sql);
    // The same, reusing the connection's prepared statement for this text when it is free.
    SQLiteStatement(SQLiteConnection& connection, const QString& sql);
    ~SQLiteStatement();
    SQLiteStatement(SQLiteStatement&& other) noexcept;
    SQLiteStatement& operator=(SQLiteStatement&& other) noexcept;
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    sqlite3_stmt* get() const noexcept { return statement_; }
    // Applies the binders in order; the first failure propagates unchanged.
    void bind(const SQLiteBinder& binder);
    void bind(const SQLiteBinders& binders);
    // True for a row, false when done; any other result throws `sqliteError`.
    bool step();

private:
    void release() noexcept;

    sqlite3* connection_ = nullptr;
    sqlite3_stmt* statement_ = nullptr;
    bool* cachedInUse_ = nullptr; // set while the statement is borrowed from a connection's cache
};

// Runs one statement that yields no rows. A statement whose first step gives a row fails.
void executeSQL(const QString& sql, sqlite3* connection, const SQLiteBinder& binder = {});
void executeSQL(const QString& sql, SQLiteConnection& connection, const SQLiteBinder& binder = {});

// Binds UTF-8 text (NUL-terminated, copied by SQLite) and returns SQLite's result code; the
// caller treats a non-zero code as a failure.
int bindText(const QString& text, sqlite3_stmt* statement, int index);
// A present date as whole seconds since 1970 (truncated toward zero), an absent one as NULL.
void bindDate(const std::optional<QDateTime>& date, sqlite3_stmt* statement, int index);
// The identifier's upper-case text to parameter 1: the binder of every lookup by identifier.
void bindUUIDParameter(sqlite3_stmt* statement, const QUuid& id);

// Checked binds: each throws `sqliteError` of the statement's connection on a non-zero result.
void checkBind(int resultCode, sqlite3_stmt* statement);
void bindTextValue(const QString& text, sqlite3_stmt* statement, int index);
void bindOptionalText(const std::optional<QString>& text, sqlite3_stmt* statement, int index);
void bindInteger(qint64 value, sqlite3_stmt* statement, int index);
void bindReal(double value, sqlite3_stmt* statement, int index);
void bindOptionalReal(const std::optional<double>& value, sqlite3_stmt* statement, int index);
void bindUUID(const QUuid& id, sqlite3_stmt* statement, int index);

// Binder factories for statements built from clauses.
SQLiteBinder textBinder(QString text, int index);
SQLiteBinder integerBinder(qint64 value, int index);

// Column readers: NULL text reads as empty text, a NULL number as 0.
QString columnText(sqlite3_stmt* statement, int column);
std::optional<QString> columnOptionalText(sqlite3_stmt* statement, int column);
std::optional<double> columnOptionalReal(sqlite3_stmt* statement, int column);
std::optional<qint64> columnOptionalInteger(sqlite3_stmt* statement, int column);

// The column names of a table; a table that does not exist gives the empty set. The table name is
// a constant of the caller, never user text. A failed read is an error, never an empty set.
QSet<QString> tableColumns(const QString& table, sqlite3* connection);

namespace detail {
template <typename T, typename Binding>
QList<T> collectRows(SQLiteStatement& statement, const Binding& binding, const SQLiteRowReader<T>& reader) {
    statement.bind(binding);
    QList<T> rows;
    while (statement.step()) {
        rows.append(reader(statement.get()));
    }
    return rows;
}
} // namespace detail

// The row query: every row through the reader, in row order. `Binding` is one binder or a list.
template <typename T, typename Binding>
QList<T> queryRows(sqlite3* connection, const QString& sql, const Binding& binding, const SQLiteRowReader<T>& reader) {
    SQLiteStatement statement(connection, sql);
    return detail::collectRows<T>(statement, binding, reader);
}

template <typename T, typename Binding>
QList<T> queryRows(SQLiteConnection& connection, const QString& sql, const Binding& binding,
                   const SQLiteRowReader<T>& reader) {
    SQLiteStatement statement(connection, sql);
    return detail::collectRows<T>(statement, binding, reader);
}

// The count query: column 0 of the one row. A statement that yields no row is an error.
qint64 queryCount(sqlite3* connection, const QString& sql, const SQLiteBinders& binders = {});
qint64 queryCount(SQLiteConnection& connection, const QString& sql, const SQLiteBinders& binders = {});

// The write transaction: "BEGIN IMMEDIATE TRANSACTION", the writes, "COMMIT". When a write or the
// COMMIT fails the transaction is rolled back and the first failure is rethrown; a failing
// ROLLBACK never hides it. If the transaction is still open after a failed ROLLBACK the connection
// is reopened, which discards it, so nothing of the batch can be committed later.
// Callers skip the call for an empty batch.
void writeTransaction(SQLiteConnection& connection, const std::function<void()>& writes);

} // namespace tavrin
