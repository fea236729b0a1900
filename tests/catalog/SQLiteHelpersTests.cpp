#include "catalog/SQLiteHelpers.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class SQLiteHelpersTest : public test::TempDataHomeTest {
protected:
    void SetUp() override {
        path = home.path() + QStringLiteral("/helpers.sqlite3");
        db = SQLiteConnection::open(path);
        executeSQL(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT, d INTEGER)"), db.handle());
    }

    QList<QString> values() {
        return queryRows<QString>(db.handle(), QStringLiteral("SELECT v FROM t ORDER BY id"), SQLiteBinders{},
                                  [](sqlite3_stmt* s) { return columnText(s, 0); });
    }

    void insert(const QString& value) {
        executeSQL(QStringLiteral("INSERT INTO t (v) VALUES (?)"), db.handle(),
                   [&](sqlite3_stmt* s) { bindTextValue(value, s, 1); });
    }

    QString path;
    SQLiteConnection db;
};

TEST_F(SQLiteHelpersTest, ConnectionUsesWalAndBusyTimeout) {
    const auto mode = queryRows<QString>(db.handle(), QStringLiteral("PRAGMA journal_mode"), SQLiteBinders{},
                                         [](sqlite3_stmt* s) { return columnText(s, 0); });
    EXPECT_EQ(mode, QList<QString>{QStringLiteral("wal")});
    EXPECT_EQ(queryCount(db.handle(), QStringLiteral("PRAGMA busy_timeout")), 5000);
}

TEST_F(SQLiteHelpersTest, ExecuteSQLRefusesAStatementThatYieldsARow) {
    insert(QStringLiteral("a"));
    try {
        executeSQL(QStringLiteral("SELECT v FROM t"), db.handle());
        FAIL() << "a row must fail executeSQL";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("TavrinApp.SQLite"));
    }
    // No statement was left behind: the connection closes cleanly.
    EXPECT_EQ(sqlite3_next_stmt(db.handle(), nullptr), nullptr);
}

TEST_F(SQLiteHelpersTest, FailuresCarrySQLiteCodeAndMessage) {
    try {
        executeSQL(QStringLiteral("INSERT INTO missing VALUES (1)"), db.handle());
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code(), SQLITE_ERROR);
        EXPECT_EQ(error.description(), QStringLiteral("no such table: missing"));
    }
    const SQLiteError none = sqliteError(static_cast<sqlite3*>(nullptr));
    EXPECT_EQ(none.description(), QStringLiteral("sqlite error"));
    EXPECT_EQ(none.domain(), QStringLiteral("TavrinApp.SQLite"));
}

TEST_F(SQLiteHelpersTest, AFullDiskSaysSo) {
    insert(QStringLiteral("before"));
    const QString big(200'000, QLatin1Char('x'));
    try {
        // No file may grow by more than a few pages, as on a full disk.
        test::FileSizeLimit full(QFile(path + QStringLiteral("-wal")).size() + 16 * 1024);
        for (int i = 0; i < 20; ++i) {
            insert(big);
        }
        FAIL() << "the writes must fail";
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code(), SQLITE_FULL);
        EXPECT_EQ(error.description().toStdString(), "database or disk is full");
    }
    EXPECT_EQ(values().value(0), QStringLiteral("before"));
}

TEST_F(SQLiteHelpersTest, BinderErrorReachesTheCallerUnchanged) {
    EXPECT_THROW(executeSQL(QStringLiteral("INSERT INTO t (v) VALUES (?)"), db.handle(),
                            [](sqlite3_stmt*) { throw DecodingError(QStringLiteral("bad value")); }),
                 DecodingError);
    EXPECT_TRUE(values().isEmpty());
    EXPECT_EQ(sqlite3_next_stmt(db.handle(), nullptr), nullptr);
}

TEST_F(SQLiteHelpersTest, BindDateTruncatesTowardZeroAndBindsNullWhenAbsent) {
    const struct {
        std::optional<QDateTime> date;
        std::optional<qint64> stored;
    } cases[] = {
        {QDateTime::fromMSecsSinceEpoch(1900, Qt::UTC), 1},
        {QDateTime::fromMSecsSinceEpoch(-1500, Qt::UTC), -1},
        {QDateTime::fromMSecsSinceEpoch(-86'400'000LL * 365, Qt::UTC), -31'536'000},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        executeSQL(QStringLiteral("DELETE FROM t"), db.handle());
        executeSQL(QStringLiteral("INSERT INTO t (d) VALUES (?)"), db.handle(),
                   [&](sqlite3_stmt* s) { bindDate(c.date, s, 1); });
        const auto stored = queryRows<std::optional<qint64>>(db.handle(), QStringLiteral("SELECT d FROM t"),
                                                             SQLiteBinders{},
                                                             [](sqlite3_stmt* s) { return columnOptionalInteger(s, 0); });
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first(), c.stored);
    }
}

TEST_F(SQLiteHelpersTest, BindTextStopsAtNulAndIdentifiersAreUpperCase) {
    insert(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"));
    EXPECT_EQ(values(), QList<QString>{QStringLiteral("ab")});

    const QUuid id = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d}"));
    executeSQL(QStringLiteral("INSERT INTO t (v) VALUES (?)"), db.handle(),
               [&](sqlite3_stmt* s) { bindUUIDParameter(s, id); });
    EXPECT_EQ(values().last(), QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"));
}

TEST_F(SQLiteHelpersTest, TableColumnsOfAMissingTableIsEmpty) {
    EXPECT_EQ(tableColumns(QStringLiteral("t"), db.handle()),
              (QSet<QString>{QStringLiteral("id"), QStringLiteral("v"), QStringLiteral("d")}));
    EXPECT_TRUE(tableColumns(QStringLiteral("nothing_here"), db.handle()).isEmpty());
}

TEST_F(SQLiteHelpersTest, RowQueryFailingMidwayIsAnErrorNotAPartialResult) {
    for (int i = 0; i < 4; ++i) {
        insert(QString::number(i));
    }
    // The third row makes the statement fail during its step.
    const QString sql = QStringLiteral("SELECT CASE WHEN id = 3 THEN json('{') ELSE v END FROM t ORDER BY id");
    EXPECT_THROW(queryRows<QString>(db.handle(), sql, SQLiteBinders{}, [](sqlite3_stmt* s) { return columnText(s, 0); }),
                 SQLiteError);
    EXPECT_THROW(queryCount(db.handle(), QStringLiteral("SELECT json('{')")), SQLiteError);
    EXPECT_THROW(queryCount(db.handle(), QStringLiteral("SELECT 1 FROM t WHERE 0")), SQLiteError);
}

TEST_F(SQLiteHelpersTest, FailingWriteMidBatchLeavesNothing) {
    insert(QStringLiteral("kept"));
    EXPECT_THROW(writeTransaction(db,
                                  [&] {
                                      insert(QStringLiteral("first"));
                                      executeSQL(QStringLiteral("INSERT INTO t (id, v) VALUES (1, 'clash')"), db.handle());
                                  }),
                 SQLiteError);
    EXPECT_EQ(values(), QList<QString>{QStringLiteral("kept")});
}

TEST_F(SQLiteHelpersTest, WriteFailureIsReportedEvenWhenTheRollbackFailsToo) {
    // The writes end the transaction themselves, so the ROLLBACK fails with "no transaction".
    try {
        writeTransaction(db, [&] {
            insert(QStringLiteral("gone"));
            executeSQL(QStringLiteral("ROLLBACK"), db.handle());
            throw DecodingError(QStringLiteral("the write's own failure"));
        });
        FAIL();
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("the write's own failure"));
    }
    EXPECT_TRUE(values().isEmpty());
}

int denyRollback(void*, int action, const char* operation, const char*, const char*, const char*) {
    if (action == SQLITE_TRANSACTION && operation != nullptr && QByteArray(operation) == "ROLLBACK") {
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

TEST_F(SQLiteHelpersTest, ATransactionThatSurvivesItsRollbackIsNeverCommittedLater) {
    sqlite3_set_authorizer(db.handle(), denyRollback, nullptr);
    EXPECT_THROW(writeTransaction(db,
                                  [&] {
                                      insert(QStringLiteral("half"));
                                      throw DecodingError(QStringLiteral("mid-batch failure"));
                                  }),
                 DecodingError);
    // The next batch commits only its own row.
    writeTransaction(db, [&] { insert(QStringLiteral("next")); });
    EXPECT_EQ(values(), QList<QString>{QStringLiteral("next")});
    SQLiteConnection other = SQLiteConnection::open(path);
    EXPECT_EQ(queryCount(other.handle(), QStringLiteral("SELECT COUNT(*) FROM t")), 1);
}

TEST_F(SQLiteHelpersTest, AFileThatIsNotADatabaseFailsAtOpen) {
    const QString junk = home.path() + QStringLiteral("/junk.sqlite3");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    try {
        SQLiteConnection::open(junk);
        FAIL();
    } catch (const SQLiteError& error) {
        EXPECT_EQ(error.code(), SQLITE_NOTADB);
    }
}

} // namespace
