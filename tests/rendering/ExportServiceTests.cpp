/*
 * Tests copying an asset's original to an export path, through exportAssetNow and through
 * exportAsset, inside a temporary data home. They check that the copy is byte-exact and replaces
 * an existing destination, and that a failed copy keeps the old destination. They also check that
 * paths resolving to the source are refused and that no "tavrin-export" temporary is left behind.
 */
#include "rendering/ExportService.h"

#include "core/Error.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class ExportServiceTest : public test::TempDataHomeTest {
protected:
    QString write(const QString& name, const QByteArray& content) {
        const QString path = home.path() + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    LibraryAsset assetAt(const QString& path) {
        LibraryAsset a;
        a.filePath = path;
        a.fileName = QFileInfo(path).fileName();
        return a;
    }
    // Hidden files are listed too, so a temporary written as a dot file still counts as a
    // leftover.
    QStringList leftovers() const {
        return QDir(home.path()).entryList(QStringList{"*tavrin-export*"}, QDir::Files | QDir::Hidden);
    }
};

} // namespace

TEST_F(ExportServiceTest, CopiesByteForByteAndReplacesTheDestination) {
    // The explicit length keeps the bytes after the embedded NUL, which a plain literal would cut
    // off.
    const QByteArray content("\xff\xd8original bytes\0with nul", 24);
    const QString source = write("IMG_1.CR3", content);
    const QString destination = write("export.CR3", "old export");
    ExportService::exportAssetNow(assetAt(source), destination);
    EXPECT_EQ(read(destination), content);
    EXPECT_EQ(read(source), content);
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ExportServiceTest, MissingSourceLeavesTheOldDestination) {
    const QString destination = write("export.CR3", "old export");
    EXPECT_THROW(ExportService::exportAssetNow(assetAt(home.path() + "/gone.CR3"), destination), FileSystemError);
    EXPECT_EQ(read(destination), QByteArray("old export"));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(ExportServiceTest, RefusesToExportOntoTheOriginal) {
    const QString source = write("IMG_2.CR3", "precious");
    ASSERT_TRUE(QFile::link(source, home.path() + "/link.CR3"));
    // These are three spellings of the source: the exact path, a path with a "./" segment, and a
    // symbolic link. Each must fail with "own original" and leave the source bytes intact.
    for (const QString& destination :
         {source, home.path() + "/./IMG_2.CR3", home.path() + "/link.CR3"}) {
        try {
            ExportService::exportAssetNow(assetAt(source), destination);
            ADD_FAILURE() << "export onto the original was allowed: " << destination.toStdString();
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().contains("own original")) << e.description().toStdString();
        }
        EXPECT_EQ(read(source), QByteArray("precious"));
    }
}

TEST_F(ExportServiceTest, AsyncFormCompletesOnceOffTheCallingThread) {
    const QString source = write("IMG_3.JPG", "jpeg");
    std::atomic<int> calls{0};
    // failed starts true, so a completion that never ran cannot pass as a success.
    std::atomic<bool> failed{true};
    std::atomic<bool> offThread{false};
    QThread* caller = QThread::currentThread();
    ExportService().exportAsset(assetAt(source), home.path() + "/out.jpg", [&](std::exception_ptr error) {
        failed = error != nullptr;
        offThread = QThread::currentThread() != caller;
        ++calls;
    });
    ASSERT_TRUE(test::waitUntil([&] { return calls.load() > 0; }));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(failed.load());
    EXPECT_TRUE(offThread.load());
    EXPECT_EQ(read(home.path() + "/out.jpg"), QByteArray("jpeg"));
}
