#pragma once

#include "catalog/CatalogStoreInternal.h"
#include "core/Identifiers.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <memory>

namespace tavrin::test {

// A catalog in the test's own data home, plus a second raw connection for looking behind the
// store's back and for preparing older files.
class CatalogTest : public TempDataHomeTest {
protected:
    QString databasePath() const { return home.path() + QStringLiteral("/tavrin.sqlite3"); }

    CatalogStore& openStore() {
        store.reset();
        store = std::make_unique<CatalogStore>(databasePath());
        return *store;
    }

    SQLiteConnection rawConnection() const { return SQLiteConnection::open(databasePath()); }

    qint64 count(const QString& sql) const {
        SQLiteConnection db = rawConnection();
        return queryCount(db.handle(), sql);
    }

    void exec(const QString& sql) const {
        SQLiteConnection db = rawConnection();
        executeSQL(sql, db.handle());
    }

    // Writes a file with the given content inside the test folder and returns its path.
    QString writeFile(const QString& relativePath, const QByteArray& content) const {
        const QString path = home.path() + QStringLiteral("/files/") + relativePath;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            throw std::runtime_error("cannot write test file");
        }
        return path;
    }

    static LibraryAsset makeAsset(const QString& path) {
        LibraryAsset asset;
        asset.id = makeUuid();
        asset.filePath = path;
        asset.fileName = QFileInfo(path).fileName();
        asset.fileFormat = QFileInfo(path).suffix().toUpper();
        return asset;
    }

    std::unique_ptr<CatalogStore> store;
};

} // namespace tavrin::test
