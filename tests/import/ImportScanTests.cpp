/*
 * Exercises the recursive scan behind ImportService: which files a walk treats as supported
 * images, how names that are not UTF-8 and folders that cannot be listed or entered are reported,
 * and how an import names a photo whose folder closes before its picture is read. ImportScanTest
 * gives each test a temporary home, helpers that build folders and files under it, and one
 * ImportService. The permission tests change folder modes and add byte-named entries, then use
 * scope guards to undo both so the temporary tree can be removed. The last two tests cover
 * counting on a background worker and the file-only facts a placeholder asset carries.
 */
#include "TestSupport.h"
#include "Unprivileged.h"
#include "fixtures/ImageFixtures.h"
#include "import/ImportService.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin {
namespace {

class ImportScanTest : public test::TempDataHomeTest {
protected:
    // gtest builds a new fixture object for each test, so every test gets its own service; the
    // middle constructor argument is passed as null.
    ImportService service{QStringLiteral("engine metadata, native JPEG"), nullptr,
                          std::make_shared<NativeExportService>()};

    // mkpath also creates missing parents and succeeds on an existing folder, so asking twice for
    // the same name is harmless.
    QString folder(const QString& name) {
        const QString path = home.path() + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }
    // Creates parent folders first and truncates any existing file. ASSERT_TRUE in a void helper
    // returns only from the helper, so the calling test keeps running after a failed open, already
    // marked as failed.
    static void touch(const QString& path, const QByteArray& content = "x") {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
};

TEST_F(ImportScanTest, CountsSupportedRegularFilesAtAnyDepth) {
    // An empty folder and a folder that does not exist both count as zero rather than raising an
    // error.
    EXPECT_EQ(service.countSupportedImageFilesNow(folder(QStringLiteral("empty"))), 0);
    EXPECT_EQ(service.countSupportedImageFilesNow(home.path() + QStringLiteral("/does-not-exist")), 0);
    const QString unsupported = folder(QStringLiteral("unsupported"));
    touch(unsupported + QStringLiteral("/notes.txt"));
    // Only the final extension decides, so a sidecar ending in .xmp is not counted even though
    // ".jpg" appears in its name.
    touch(unsupported + QStringLiteral("/IMG_1.jpg.xmp"));
    EXPECT_EQ(service.countSupportedImageFilesNow(unsupported), 0);

    const QString root = folder(QStringLiteral("photos"));
    // Of these ten entries five are expected: extensions match without regard to case, depth is
    // unlimited, and dot-names, anything under a dot-folder, a name without an extension and
    // unsupported extensions are all left out.
    for (const char* name : {"a.JPG", "b.Jpeg", "c.rw2", "sub/deeper/still/e.nef", "d.txt", "noextension",
                             "f.jpg.xmp", ".h.jpg", ".hidden/i.jpg", "x.jpg/inside.png"}) {
        touch(root + QLatin1Char('/') + QLatin1String(name));
    }
    QStringList visited;
    service.forEachSupportedFile(root, [&](const QString& path) { visited << QDir(root).relativeFilePath(path); });
    visited.sort();
    // The folder "x.jpg" is walked into for its contents but is not a candidate itself.
    EXPECT_EQ(visited, QStringList({QStringLiteral("a.JPG"), QStringLiteral("b.Jpeg"), QStringLiteral("c.rw2"),
                                    QStringLiteral("sub/deeper/still/e.nef"), QStringLiteral("x.jpg/inside.png")}));
    EXPECT_EQ(service.countSupportedImageFilesNow(root), 5);

    // A link back up the tree does not trap the walk.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
    EXPECT_EQ(service.countSupportedImageFilesNow(root), 5);
}

TEST_F(ImportScanTest, NamesThatAreNotUTF8AndFoldersThatCannotBeListedOrEnteredAreNamed) {
    // Folders their owner cannot list or enter: permission bits hold for an ordinary user only.
    if (test::rerunAsUnprivilegedUser()) {
        return;
    }
    const QString root = folder(QStringLiteral("odd"));
    ASSERT_TRUE(fixtures::writeJPEG(root + QStringLiteral("/plain.jpg"), fixtures::makeTestPattern(16, 12)));
    // encodeName gives the root as local 8-bit bytes, so raw name bytes can be appended to it and
    // passed to the POSIX calls below.
    const QByteArray base = QFile::encodeName(root);
    // A file and a folder whose names are Latin-1 bytes, as an old camera card or archive has them.
    const auto removeLatinNames = qScopeGuard([&] {
        test::removeTree(base + "/caf\xe9.jpg");
        test::removeTree(base + "/\xe9t\xe9");
    });
    const QByteArray latinFile = base + "/caf\xe9.jpg";
    // POSIX open is given the raw bytes so the name reaches the filesystem unchanged, which a
    // QString path could not guarantee.
    const int descriptor = ::open(latinFile.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    const QByteArray latinFolder = base + "/\xe9t\xe9";
    ASSERT_EQ(::mkdir(latinFolder.constData(), 0755), 0);
    const int inside = ::open((latinFolder + "/inside.jpg").constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(inside, 0);
    ::close(inside);
    const QString locked = root + QStringLiteral("/locked");
    QDir().mkpath(locked);
    ASSERT_TRUE(fixtures::writeJPEG(locked + QStringLiteral("/secret.jpg"), fixtures::makeTestPattern(16, 12)));
    // The owner may only write: there is no read bit to list the folder and no execute bit to
    // enter it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    // A folder that lists its photo's name but cannot be entered to open it (mode 644).
    const QString closed = root + QStringLiteral("/closed");
    QDir().mkpath(closed + QStringLiteral("/inner"));
    ASSERT_TRUE(fixtures::writeJPEG(closed + QStringLiteral("/p05.jpg"), fixtures::makeTestPattern(16, 12)));
    ASSERT_TRUE(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Listable again at the end, so that the temporary folder can be removed.
    const auto unlock = qScopeGuard([&] {
        for (const QString& folder : {locked, closed}) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    });

    QStringList visited;
    // The problems argument is optional (the first test omits it); the walk fills it with whatever
    // it could not read or list.
    SupportedFileWalk problems;
    service.forEachSupportedFile(root, [&](const QString& path) { visited << QDir(root).relativeFilePath(path); },
                                 &problems);
    // Only plain.jpg reaches the callback. The byte-named file, the file inside the byte-named
    // folder, secret.jpg and p05.jpg are all held back.
    EXPECT_EQ(visited, QStringList{QStringLiteral("plain.jpg")});
    // In the reported path the invalid byte is written as backslash-escape text, so the path stays
    // a valid QString.
    EXPECT_EQ(problems.unreadableFiles,
              QList<ImportProblem>{(ImportProblem{root + QStringLiteral("/caf\\xe9.jpg"),
                                                  QStringLiteral("its name is not valid UTF-8")})});
    QList<ImportProblem> expectedFolders{
        ImportProblem{root + QStringLiteral("/\\xe9t\\xe9"), QStringLiteral("its name is not valid UTF-8")},
        ImportProblem{locked, QStringLiteral("Permission denied")},
        ImportProblem{closed, QStringLiteral("Permission denied")}};
    // The walk does not fix the order of folder problems, so both lists are sorted by path before
    // they are compared.
    std::sort(problems.unreadableFolders.begin(), problems.unreadableFolders.end(),
              [](const ImportProblem& a, const ImportProblem& b) { return a.path < b.path; });
    std::sort(expectedFolders.begin(), expectedFolders.end(),
              [](const ImportProblem& a, const ImportProblem& b) { return a.path < b.path; });
    EXPECT_EQ(problems.unreadableFolders, expectedFolders);

    // The import names them in its result; the count of files found takes in the unnamed one.
    const ImportFolderResult result = service.importFolder(root, 1, nullptr);
    EXPECT_EQ(result.unreadableFileNames(), QStringList{QStringLiteral("caf\\xe9.jpg")});
    EXPECT_EQ(result.unreadableFolders.size(), 3);
    // A count of two means plain.jpg plus the byte-named file: that file is found but cannot be
    // imported. Files inside folders that could not be read are not counted.
    EXPECT_EQ(result.fileCount, 2);
    EXPECT_EQ(result.importedCount, 1);
}

TEST_F(ImportScanTest, AFileWhoseFolderCanNoLongerBeEnteredIsNamedWithTheReason) {
    if (test::rerunAsUnprivilegedUser()) {
        return;
    }
    const QString sub = folder(QStringLiteral("card/sub"));
    const QString photo = sub + QStringLiteral("/p05.jpg");
    ASSERT_TRUE(fixtures::writeJPEG(photo, fixtures::makeTestPattern(16, 12)));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    // The folder is closed (mode 644) after the walk found the photo, before its picture is read.
    const ImportFolderResult result =
        service.importFolder(folder(QStringLiteral("card")), 1, [&](const QList<LibraryAsset>& assets, ImportBatchPhase phase) {
            if (phase == ImportBatchPhase::placeholder) {
                QFile::setPermissions(sub, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            }
            return std::optional<QList<LibraryAsset>>(assets);
        });
    // The failure is reported against the photo's own path, using the operating system's reason
    // text, not against its folder.
    EXPECT_EQ(result.unreadableFiles, QList<ImportProblem>{(ImportProblem{photo, QStringLiteral("Permission denied")})});
    EXPECT_EQ(result.importedCount, 0);
}

TEST_F(ImportScanTest, CountRunsOnTheWorkerAndCompletesOnce) {
    const QString root = folder(QStringLiteral("count"));
    touch(root + QStringLiteral("/1.png"));
    touch(root + QStringLiteral("/2.tif"));
    BackgroundWorker worker(2);
    std::atomic<int> calls = 0;
    // Starting at -1 lets a completion that never set the value be told apart from a count of
    // zero.
    std::atomic<int> count = -1;
    std::atomic<bool> onCaller = true;
    QThread* caller = QThread::currentThread();
    service.countSupportedImageFiles(root, worker, [&](WorkResult<int> result) {
        count = result.value();
        onCaller = QThread::currentThread() == caller;
        ++calls;
    });
    ASSERT_TRUE(test::waitUntil([&] { return calls.load() > 0; }));
    // After the first completion arrives, this pause gives a second one time to show up before the
    // single call is asserted.
    QThread::msleep(20);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(count.load(), 2);
    // The completion runs on a worker thread, not on the thread that asked for the count.
    EXPECT_FALSE(onCaller.load());
}

TEST_F(ImportScanTest, PlaceholderHoldsFileFactsOnly) {
    const QString path = folder(QStringLiteral("p")) + QStringLiteral("/IMG_7.cr3");
    touch(path, QByteArray(1234, 'r'));
    const LibraryAsset placeholder = ImportService::makePlaceholderAsset(path);
    LibraryAsset expected;
    expected.id = placeholder.id;
    expected.filePath = path;
    expected.fileName = QStringLiteral("IMG_7.cr3");
    // The format is the file's extension in upper case; fileSize comes from the 1234 bytes
    // written, and capturedAt from the modification time converted to UTC.
    expected.fileFormat = QStringLiteral("CR3");
    expected.fileSize = 1234;
    expected.capturedAt = QFileInfo(path).lastModified().toUTC();
    EXPECT_EQ(placeholder, expected);
    EXPECT_FALSE(placeholder.id.isNull());
    EXPECT_EQ(placeholder.aiAnalysisState, AIAnalysisState::notAnalyzed);
    EXPECT_NE(ImportService::makePlaceholderAsset(path).id, placeholder.id);

    // For a missing, extension-less path, the size falls to 0, the capture time is absent and the
    // format is empty, while the name is still the last path component.
    const LibraryAsset missing = ImportService::makePlaceholderAsset(home.path() + QStringLiteral("/gone/Scan"));
    EXPECT_EQ(missing.fileSize, 0);
    EXPECT_EQ(missing.capturedAt, std::nullopt);
    EXPECT_EQ(missing.fileFormat, QString());
    EXPECT_EQ(missing.fileName, QStringLiteral("Scan"));
}

} // namespace
} // namespace tavrin
