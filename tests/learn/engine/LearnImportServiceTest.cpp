/*
 * Tests for LearnImportService. They cover listing the supported original and edited files under a
 * folder tree, counting them over several folders, scanning them into LearnFileRecord values with
 * progress reports, and reading sequence numbers and name parts from paths. The fixture builds
 * files under a library folder inside the temporary data home, so paths starting with ".." land
 * beside the library and can sit behind links. Each test creates its own files.
 */
#include "learn/engine/LearnImportService.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class LearnImportServiceTest : public test::TempDataHomeTest {
protected:
    // The library is a subfolder of the temporary home, so the scans never see the home's other
    // contents.
    QString root() const { return home.path() + QStringLiteral("/library"); }

    // The parent folders are created first, and one byte "x" is written unless content is given. A
    // failed ASSERT here leaves only this helper, not the whole test.
    void touch(const QString& relative, const QByteArray& content = "x") const {
        const QString path = root() + QLatin1Char('/') + relative;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Paths become relative to the library so the expectations do not depend on where the
    // temporary home is. The input order is kept, so ordering is checked too.
    QStringList relativeNames(const QStringList& paths) const {
        QStringList names;
        for (const QString& path : paths) {
            names.append(QDir(root()).relativeFilePath(path));
        }
        return names;
    }

    LearnImportService service;
};

} // namespace

TEST_F(LearnImportServiceTest, ListsSupportedFilesByTypeSkippingHiddenEntriesFoldersAndFolderLinks) {
    touch(QStringLiteral("IMG_1.CR3"));
    touch(QStringLiteral("IMG_1.JPG"));
    touch(QStringLiteral("notes.txt"));
    touch(QStringLiteral("noextension"));
    touch(QStringLiteral("b/IMG_2.dng"));
    touch(QStringLiteral("b/IMG_2.tiff"));
    touch(QStringLiteral(".IMG_3.CR3"));
    touch(QStringLiteral(".hidden/IMG_4.CR3"));
    touch(QStringLiteral("album.jpg/IMG_5.jpeg"));  // a folder named like a photo is entered
    touch(QStringLiteral("../outside/IMG_6.nef"));
    // A link to a folder outside the library must not be followed, so IMG_6.nef never appears.
    ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/outside"), root() + QStringLiteral("/linked")));
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/IMG_1.CR3"), root() + QStringLiteral("/alias.cr2")));
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/missing.CR3"), root() + QStringLiteral("/dangling.cr3")));

    // Extensions match regardless of case, and a link to a photo file counts as a file. The
    // dangling link, the hidden file, the hidden folder's contents, notes.txt and the file with no
    // extension are all left out.
    EXPECT_EQ(relativeNames(service.supportedFilePaths(root(), LearnFileType::original)),
              (QStringList{QStringLiteral("IMG_1.CR3"), QStringLiteral("alias.cr2"), QStringLiteral("b/IMG_2.dng")}));
    // A folder named album.jpg is entered rather than listed, and its jpeg counts as an edit.
    EXPECT_EQ(relativeNames(service.supportedFilePaths(root(), LearnFileType::edited)),
              (QStringList{QStringLiteral("IMG_1.JPG"), QStringLiteral("album.jpg/IMG_5.jpeg"),
                           QStringLiteral("b/IMG_2.tiff")}));
    // The library gives 3 originals and b, scanned again as its own root, gives 1 more, for 4. A
    // missing folder adds 0 instead of failing.
    EXPECT_EQ(service.countSupportedFiles({root(), root() + QStringLiteral("/b"), home.path() + QStringLiteral("/none")},
                                          LearnFileType::original),
              4);
    EXPECT_TRUE(service.supportedFilePaths(home.path() + QStringLiteral("/none"), LearnFileType::edited).isEmpty());
}

TEST_F(LearnImportServiceTest, ScanBuildsStandardisedRecordsWithFreshIdentifiersAndReportsProgress) {
    touch(QStringLiteral("IMG_0042.CR3"), QByteArray(1234, 'r'));
    touch(QStringLiteral("sub/DSC01234-2.CR3"), QByteArray(10, 'r'));
    touch(QStringLiteral("IMG_0042.JPG"));
    // A fixed modification time in milliseconds, set below, so modifiedAt can be compared exactly.
    const QDateTime modified = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    QFile file(root() + QStringLiteral("/IMG_0042.CR3"));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    QList<std::pair<qint64, qint64>> reports;
    // A spelling with "." and a trailing slash is standardised.
    const QList<LearnFileRecord> records = service.scanFolder(
        root() + QStringLiteral("/./"), LearnFileType::original,
        [&reports](qint64 current, qint64 total) { reports.append({current, total}); });

    ASSERT_EQ(records.size(), 2);
    // Progress is reported once before any file (0 of 2) and once after each file.
    EXPECT_EQ(reports, (QList<std::pair<qint64, qint64>>{{0, 2}, {1, 2}, {2, 2}}));
    const LearnFileRecord& first = records[0];
    EXPECT_EQ(first.filePath, root() + QStringLiteral("/IMG_0042.CR3"));
    EXPECT_EQ(first.fileName, QStringLiteral("IMG_0042.CR3"));
    EXPECT_EQ(first.fileExtension, QStringLiteral("cr3"));
    EXPECT_EQ(first.folderPath, root());
    EXPECT_EQ(first.fileSize, 1234);
    EXPECT_EQ(first.modifiedAt, modified);
    // The file's bytes hold no picture, and capturedAt equals the modification time.
    EXPECT_EQ(first.capturedAt, modified);
    // The trailing digits "0042" of IMG_0042 give 42, with the leading zeros dropped.
    EXPECT_EQ(first.sequenceNumber, 42);
    EXPECT_EQ(first.fileType, LearnFileType::original);
    EXPECT_EQ(records[1].folderPath, root() + QStringLiteral("/sub"));
    // In DSC01234-2, only the digits after the hyphen trail, so the number is 2.
    EXPECT_EQ(records[1].sequenceNumber, 2);

    const QList<LearnFileRecord> edited = service.scanFolder(root(), LearnFileType::edited);
    ASSERT_EQ(edited.size(), 1);
    EXPECT_EQ(edited[0].fileExtension, QStringLiteral("jpg"));
    EXPECT_EQ(edited[0].fileType, LearnFileType::edited);

    const QList<LearnFileRecord> again = service.scanFolder(root(), LearnFileType::original);
    // Each scan gives fresh identifiers, so the same file gets a new id on a rescan, and two files
    // never share one.
    EXPECT_NE(again[0].id, first.id);
    EXPECT_NE(first.id, records[1].id);
}

TEST_F(LearnImportServiceTest, FolderWithoutSupportedFilesReportsZeroOfZeroTwice) {
    touch(QStringLiteral("readme.txt"));
    // A folder with only unsupported files and a folder that does not exist behave alike: no
    // records, no error.
    for (const QString& folder : {root(), home.path() + QStringLiteral("/does-not-exist")}) {
        QList<std::pair<qint64, qint64>> reports;
        EXPECT_TRUE(service
                        .scanFolder(folder, LearnFileType::edited,
                                    [&reports](qint64 current, qint64 total) { reports.append({current, total}); })
                        .isEmpty());
        // With nothing to scan, progress is still reported at the start and at the end, both as 0
        // of 0.
        EXPECT_EQ(reports, (QList<std::pair<qint64, qint64>>{{0, 0}, {0, 0}})) << folder.toStdString();
    }
}

// Only a run of ASCII digits at the very end counts. 9223372036854775807 is the largest qint64 and
// is read, while one more, or more digits, overflows and gives no number. Any other numeric
// character at the end gives no number, even after an ASCII digit.
TEST(LearnImportSequenceNumberTest, TrailingAsciiDigitsOnly) {
    const struct {
        QString baseName;
        std::optional<qint64> expected;
    } cases[] = {
        {QStringLiteral("IMG_0042"), 42},
        {QStringLiteral("DSC01234-2"), 2},
        {QStringLiteral("IMG_0042-edit"), std::nullopt},
        {QStringLiteral("2024"), 2024},
        {QStringLiteral("photo"), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("x0000000000000000000000000042"), 42},
        {QStringLiteral("x9223372036854775807"), 9223372036854775807LL},
        {QStringLiteral("x9223372036854775808"), std::nullopt},
        {QStringLiteral("x99999999999999999999999"), std::nullopt},
        // Numeric characters of other kinds end the run with no number.
        {QStringLiteral("IMG_\u0664\u0662"), std::nullopt},      // Arabic-Indic digits
        {QStringLiteral("IMG_4\u00B2"), std::nullopt},           // superscript two
        {QStringLiteral("IMG_\u00BD"), std::nullopt},            // one half
        {QStringLiteral("IMG_\u2167"), std::nullopt},            // Roman numeral eight
        {QString::fromUcs4(U"IMG_4\U0001D7D2"), std::nullopt},  // mathematical bold four
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LearnImportService::sequenceNumber(c.baseName), c.expected) << c.baseName.toStdString();
    }
    // Only the last suffix is removed, so a.b.jpg keeps its inner dot.
    EXPECT_EQ(LearnImportService::baseName(QStringLiteral("/a/a.b.jpg")), QStringLiteral("a.b"));
    // The extension keeps its case here, unlike the lower-cased fileExtension of a record.
    EXPECT_EQ(LearnImportService::pathExtension(QStringLiteral("/a/IMG_1.CR3")), QStringLiteral("CR3"));
}
