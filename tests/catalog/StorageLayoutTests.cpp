#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "core/Identifiers.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class StorageLayoutTest : public test::TempDataHomeTest {};

// Runs `body` with the process time zone set to `zone`, restoring it afterwards.
void withTimeZone(const char* zone, const std::function<void()>& body) {
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", zone);
    tzset();
    body();
    if (old.isEmpty()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", old);
    }
    tzset();
}

} // namespace

TEST_F(StorageLayoutTest, FoldersAreCreatedUnderTheDataHome) {
    const QString dir = applicationSupportDirectory();
    EXPECT_EQ(dir, home.appDir());
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_EQ(applicationSupportDirectory(), dir);
    EXPECT_TRUE(QFileInfo(previewsDirectory()).isDir());
    EXPECT_EQ(fullDefinitionDirectory(), dir + "/FullDefinition");

    const QUuid profile = makeUuid();
    const QString models = learnTrainingModelsDirectory(profile, false);
    EXPECT_EQ(models, dir + "/Learn/TrainingModels/" + uuidText(profile));
    EXPECT_FALSE(QFileInfo::exists(models));
    EXPECT_FALSE(QFileInfo::exists(learnInterpretationDirectory(false)));
    EXPECT_TRUE(QFileInfo(learnTrainingModelsDirectory(profile, true)).isDir());
}

TEST_F(StorageLayoutTest, DatedCachePathsUseLocalCaptureDate) {
    withTimeZone("America/New_York", [] {
        LibraryAsset asset;
        asset.id = makeUuid();
        // 23:30 on New Year's Eve in New York is already 2024 in UTC.
        asset.capturedAt = QDateTime(QDate(2023, 12, 31), QTime(23, 30), QTimeZone("America/New_York"));
        const QString path = previewFilePath(asset);
        EXPECT_TRUE(path.endsWith("/Previews/2023/2023-12/2023-12-31/" + uuidText(asset.id) + "-preview.jpg"))
            << path.toStdString();
        EXPECT_TRUE(QFileInfo(QFileInfo(path).path()).isDir());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(fullDefinitionFilePath(asset).endsWith("/FullDefinition/2023/2023-12/2023-12-31/" +
                                                          uuidText(asset.id) + "-fd.jpg"));
    });
}

TEST_F(StorageLayoutTest, FilingDateFallsBackToFileThenEpoch) {
    LibraryAsset asset;
    asset.id = makeUuid();
    asset.filePath = home.path() + "/gone.jpg";
    EXPECT_EQ(assetStorageDate(asset), QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
    withTimeZone("UTC", [&] {
        EXPECT_TRUE(thumbnailFilePath(asset, home.path(), false).contains("/1970/1970-01/1970-01-01/"));
    });

    QFile file(asset.filePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QDateTime modified(QDate(2021, 6, 15), QTime(12, 0), QTimeZone::utc());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(assetStorageDate(asset), modified);
}

TEST_F(StorageLayoutTest, BundledResourcesAreFoundIgnoringCase) {
    QTemporaryDir resources;
    QFile model(resources.path() + "/MobileNetV3Small.ONNX");
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.close();
    setBundledResourceDirectoryOverride(resources.path());
    EXPECT_EQ(bundledResourceFilePath("MobileNetV3Small", "onnx"), model.fileName());
    try {
        bundledResourceFilePath("Missing", "json");
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_EQ(e.domain(), "TavrinApp");
        EXPECT_EQ(e.code(), 3);
        EXPECT_EQ(e.description(), "Missing bundled resource Missing.json.");
    }
    setBundledResourceDirectoryOverride(std::nullopt);
}
