#include "catalog/SQLiteHelpers.h"

#include "core/Dates.h"
#include "core/Identifiers.h"

#include <cerrno>
#include <mutex>
#include <utility>

namespace tavrin {

namespace {

constexpr int kBusyTimeoutMilliseconds = 5000;
constexpr std::size_t kStatementCacheLimit = 128;

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

} // namespace

SQLiteError::SQLiteError(int code, const QString& description) : Error(kSQLiteErrorDomain, code, description) {}

SQLiteError sqliteError(sqlite3* connection, int callErrno) {
    const int code = sqlite3_errcode(connection);
    // SQLite reports a write that found no room in some places (the write-ahead log, the shared
    // memory file) as a plain I/O error; the system's error number tells a full disk, a quota
    // or a file size limit apart.
    if (connection != nullptr && (sqlite3_extended_errcode(connection) & 0xff) == SQLITE_IOERR) {
        const int recorded = sqlite3_system_errno(connection);
        const int systemError = recorded != 0 ? recorded : callErrno;
        if (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG) {
            return SQLiteError(SQLITE_FULL, QString::fromUtf8(sqlite3_errstr(SQLITE_FULL)));
        }
    }
    QString message;
    if (connection != nullptr) {
        if (const char* text = sqlite3_errmsg(connection)) {
            message = QString::fromUtf8(text);
        }
    }
    if (message.isEmpty()) {
        message = QStringLiteral("sqlite error");
    }
    return SQLiteError(code, message);
}

SQLiteError sqliteError(sqlite3_stmt* statement) {
    return sqliteError(statement != nullptr ? sqlite3_db_handle(statement) : nullptr);
}

// MARK: Connection

SQLiteConnection::~SQLiteConnection() {
    close();
}

SQLiteConnection::SQLiteConnection(SQLiteConnection&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), path_(std::move(other.path_)),
      statements_(std::move(other.statements_)) {
    other.statements_.clear();
}

SQLiteConnection& SQLiteConnection::operator=(SQLiteConnection&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, nullptr);
        path_ = std::move(other.path_);
        statements_ = std::move(other.statements_);
        other.statements_.clear();
    }
    return *this;
}

SQLiteConnection SQLiteConnection::open(const QString& path) {
    static std::once_flag configured;
    std::call_once(configured, [] {
        // Memory statistics take a global lock on every allocation; nothing here reads them. This
        // only works before SQLite is first used, and is harmless when it comes too late.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    });
    sqlite3* handle = nullptr;
    // Each connection is used by one thread at a time (its owner's serial executor), so SQLite's
    // per-call connection lock is not needed.
    const int result = sqlite3_open_v2(utf8(path).constData(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (result != SQLITE_OK || handle == nullptr) {
        SQLiteError error = sqliteError(handle);
        sqlite3_close_v2(handle); // sqlite3_open allocates a handle even when it fails
        throw error;
    }
    SQLiteConnection connection;
    connection.handle_ = handle;
    connection.path_ = path;
    if (sqlite3_busy_timeout(handle, kBusyTimeoutMilliseconds) != SQLITE_OK) {
        throw sqliteError(handle);
    }
    // The first real read of the file: a file that is not a database fails here.
    SQLiteStatement walMode(handle, QStringLiteral("PRAGMA journal_mode=WAL"));
    while (walMode.step()) {
    }
    return connection;
}

void SQLiteConnection::reopen() {
    const QString path = path_;
    close();
    *this = open(path);
}

void SQLiteConnection::finalizeCachedStatements() noexcept {
    for (auto& [sql, cached] : statements_) {
        sqlite3_finalize(cached.statement);
    }
    statements_.clear();
}

void SQLiteConnection::close() noexcept {
    finalizeCachedStatements();
    if (handle_ != nullptr) {
        // close_v2 never fails for busy statements; an open transaction is rolled back.
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
}

// MARK: Statement

namespace {

void requireOpen(sqlite3* connection) {
    if (connection == nullptr) {
        throw SQLiteError(SQLITE_MISUSE, QStringLiteral("the database connection is closed"));
    }
}

} // namespace

SQLiteStatement::SQLiteStatement(sqlite3* connection, const QString& sql) : connection_(connection) {
    requireOpen(connection_);
    const QByteArray text = utf8(sql);
    if (sqlite3_prepare_v2(connection, text.constData(), -1, &statement_, nullptr) != SQLITE_OK) {
        statement_ = nullptr;
        throw sqliteError(connection);
    }
    if (statement_ == nullptr) {
        // Text without a statement (blank or only a comment) would step as a misuse.
        throw SQLiteError(SQLITE_MISUSE, QStringLiteral("no SQL statement to run"));
    }
}

SQLiteStatement::SQLiteStatement(SQLiteConnection& connection, const QString& sql) : connection_(connection.handle()) {
    requireOpen(connection_);
    auto found = connection.statements_.find(sql);
    if (found != connection.statements_.end() && !found->second.inUse) {
        statement_ = found->second.statement;
        found->second.inUse = true;
        cachedInUse_ = &found->second.inUse;
        return;
    }
    if (found != connection.statements_.end()) {
        // The same text is already running further up the stack: use a statement of our own.
        *this = SQLiteStatement(connection_, sql);
        return;
    }
    if (connection.statements_.size() >= kStatementCacheLimit) {
        // Searches build many texts; keep the cache bounded by dropping the idle statements.
        for (auto it = connection.statements_.begin(); it != connection.statements_.end();) {
            if (it->second.inUse) {
                ++it;
            } else {
                sqlite3_finalize(it->second.statement);
                it = connection.statements_.erase(it);
            }
        }
    }
    const QByteArray text = utf8(sql);
    if (sqlite3_prepare_v3(connection_, text.constData(), -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
        SQLITE_OK) {
        statement_ = nullptr;
        throw sqliteError(connection_);
    }
    if (statement_ == nullptr) {
        throw SQLiteError(SQLITE_MISUSE, QStringLiteral("no SQL statement to run"));
    }
    auto& cached = connection.statements_[sql];
    cached.statement = statement_;
    cached.inUse = true;
    cachedInUse_ = &cached.inUse;
}

void SQLiteStatement::release() noexcept {
    if (statement_ == nullptr) {
        return;
    }
    if (cachedInUse_ != nullptr) {
        // Ends any read the statement still holds and leaves it clean for the next use.
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        *cachedInUse_ = false;
        cachedInUse_ = nullptr;
    } else {
        sqlite3_finalize(statement_);
    }
    statement_ = nullptr;
}

SQLiteStatement::~SQLiteStatement() {
    release();
}

SQLiteStatement::SQLiteStatement(SQLiteStatement&& other) noexcept
    : connection_(other.connection_), statement_(std::exchange(other.statement_, nullptr)),
      cachedInUse_(std::exchange(other.cachedInUse_, nullptr)) {}

SQLiteStatement& SQLiteStatement::operator=(SQLiteStatement&& other) noexcept {
    if (this != &other) {
        release();
        connection_ = other.connection_;
        statement_ = std::exchange(other.statement_, nullptr);
        cachedInUse_ = std::exchange(other.cachedInUse_, nullptr);
    }
    return *this;
}

void SQLiteStatement::bind(const SQLiteBinder& binder) {
    if (binder) {
        binder(statement_);
    }
}

void SQLiteStatement::bind(const SQLiteBinders& binders) {
    for (const SQLiteBinder& binder : binders) {
        bind(binder);
    }
}

bool SQLiteStatement::step() {
    errno = 0;
    const int result = sqlite3_step(statement_);
    const int callErrno = errno;
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    throw sqliteError(connection_, callErrno);
}

// MARK: Execution

namespace {

void runWithoutRows(SQLiteStatement& statement, const SQLiteBinder& binder) {
    statement.bind(binder);
    if (statement.step()) {
        throw SQLiteError(SQLITE_ROW, QStringLiteral("statement returned a row where none was expected"));
    }
}

qint64 countOf(SQLiteStatement& statement, const SQLiteBinders& binders) {
    statement.bind(binders);
    if (!statement.step()) {
        throw SQLiteError(SQLITE_ERROR, QStringLiteral("count query returned no row"));
    }
    return sqlite3_column_int64(statement.get(), 0);
}

} // namespace

void executeSQL(const QString& sql, sqlite3* connection, const SQLiteBinder& binder) {
    SQLiteStatement statement(connection, sql);
    runWithoutRows(statement, binder);
}

void executeSQL(const QString& sql, SQLiteConnection& connection, const SQLiteBinder& binder) {
    SQLiteStatement statement(connection, sql);
    runWithoutRows(statement, binder);
}

// MARK: Binding

int bindText(const QString& text, sqlite3_stmt* statement, int index) {
    const QByteArray bytes = utf8(text);
    return sqlite3_bind_text(statement, index, bytes.constData(), -1, SQLITE_TRANSIENT);
}

void checkBind(int resultCode, sqlite3_stmt* statement) {
    if (resultCode != SQLITE_OK) {
        throw sqliteError(statement);
    }
}

void bindDate(const std::optional<QDateTime>& date, sqlite3_stmt* statement, int index) {
    if (date && date->isValid()) {
        checkBind(sqlite3_bind_int64(statement, index, unixSeconds(*date)), statement);
    } else {
        checkBind(sqlite3_bind_null(statement, index), statement);
    }
}

void bindUUIDParameter(sqlite3_stmt* statement, const QUuid& id) {
    bindUUID(id, statement, 1);
}

void bindTextValue(const QString& text, sqlite3_stmt* statement, int index) {
    checkBind(bindText(text, statement, index), statement);
}

void bindOptionalText(const std::optional<QString>& text, sqlite3_stmt* statement, int index) {
    if (text) {
        bindTextValue(*text, statement, index);
    } else {
        checkBind(sqlite3_bind_null(statement, index), statement);
    }
}

void bindInteger(qint64 value, sqlite3_stmt* statement, int index) {
    checkBind(sqlite3_bind_int64(statement, index, value), statement);
}

void bindReal(double value, sqlite3_stmt* statement, int index) {
    checkBind(sqlite3_bind_double(statement, index, value), statement);
}

void bindOptionalReal(const std::optional<double>& value, sqlite3_stmt* statement, int index) {
    if (value) {
        bindReal(*value, statement, index);
    } else {
        checkBind(sqlite3_bind_null(statement, index), statement);
    }
}

void bindUUID(const QUuid& id, sqlite3_stmt* statement, int index) {
    bindTextValue(uuidText(id), statement, index);
}

SQLiteBinder textBinder(QString text, int index) {
    return [text = std::move(text), index](sqlite3_stmt* statement) { bindTextValue(text, statement, index); };
}

SQLiteBinder integerBinder(qint64 value, int index) {
    return [value, index](sqlite3_stmt* statement) { bindInteger(value, statement, index); };
}

// MARK: Columns

QString columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) {
        return QString();
    }
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

std::optional<QString> columnOptionalText(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return columnText(statement, column);
}

std::optional<double> columnOptionalReal(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_double(statement, column);
}

std::optional<qint64> columnOptionalInteger(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
        return std::nullopt;
    }
    return sqlite3_column_int64(statement, column);
}

// MARK: Queries

QSet<QString> tableColumns(const QString& table, sqlite3* connection) {
    SQLiteStatement statement(connection, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QSet<QString> columns;
    while (statement.step()) {
        const QString name = columnText(statement.get(), 1);
        if (!name.isEmpty()) {
            columns.insert(name);
        }
    }
    return columns;
}

qint64 queryCount(sqlite3* connection, const QString& sql, const SQLiteBinders& binders) {
    SQLiteStatement statement(connection, sql);
    return countOf(statement, binders);
}

qint64 queryCount(SQLiteConnection& connection, const QString& sql, const SQLiteBinders& binders) {
    SQLiteStatement statement(connection, sql);
    return countOf(statement, binders);
}

void writeTransaction(SQLiteConnection& connection, const std::function<void()>& writes) {
    executeSQL(QStringLiteral("BEGIN IMMEDIATE TRANSACTION"), connection.handle());
    try {
        writes();
        executeSQL(QStringLiteral("COMMIT"), connection.handle());
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        try {
            executeSQL(QStringLiteral("ROLLBACK"), connection.handle());
        } catch (...) {
            // The first failure is what the caller hears about.
        }
        if (connection.isOpen() && sqlite3_get_autocommit(connection.handle()) == 0) {
            // The transaction survived its ROLLBACK: discard it with the connection so that a
            // later COMMIT can never store half of this batch.
            try {
                connection.reopen();
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
}

} // namespace tavrin
