/*
 * Tests regenerating an asset's full-definition JPEG from a generated DNG, and the ordering
 * AssetWorkSerializer gives background work for each asset. The writer tests schedule one
 * regeneration, wait for its single completion and check the date-based target folder and the
 * replacement of a stale temporary. They also check that failures keep an existing target, leave
 * no "*.tmp.jpg" behind and, for a folder that cannot be made, complete before scheduling returns.
 * The serializer test checks that pending requests of one kind for one asset collapse onto the
 * newest, while another asset runs alongside.
 */
#include "rendering/AssetWorkSerializer.h"
#include "rendering/FullDefinitionFileWriter.h"
#include "rendering/NativeExportServiceError.h"

#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "core/Identifiers.h"

#include "fixtures/ImageFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QTimeZone>
#include <atomic>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class FullDefinitionFileWriterTest : public test::TempDataHomeTest {
protected:
    // gtest builds the fixture anew for each test, so every test gets its own writer over its own
    // NativeExportService.
    FullDefinitionFileWriter service{std::make_shared<NativeExportService>()};

    LibraryAsset dngAsset(int width = 64, int height = 48) {
        LibraryAsset a;
        a.id = makeUuid();
        // The DNG is named by the asset's id, so each fixture file is distinct within the data
        // home.
        a.filePath = home.path() + "/" + uuidText(a.id) + ".dng";
        a.fileName = QFileInfo(a.filePath).fileName();
        EXPECT_TRUE(fixtures::writeDNG(a.filePath, width, height, fixtures::DNGKind::bayerRGGB));
        return a;
    }

    // Schedules and waits; returns the result and how often the completion ran.
    std::pair<WorkResult<QString>, int> regenerate(const LibraryAsset& asset) {
        // The completion may run on a worker thread. calls is therefore atomic and result is
        // written under lock, and the caller reads both under the same lock after waiting.
        std::atomic<int> calls{0};
        QMutex lock;
        std::optional<WorkResult<QString>> result;
        service.scheduleFullDefinitionRegeneration(asset, BackgroundWorker::shared(), [&](WorkResult<QString> r) {
            QMutexLocker locker(&lock);
            result.emplace(std::move(r));
            ++calls;
        });
        EXPECT_TRUE(test::waitUntil([&] { return calls.load() > 0; }));
        // The pause after the first completion gives any duplicate completion time to arrive, so
        // that calls counts it.
        QThread::msleep(20); // a second call would show up here
        QMutexLocker locker(&lock);
        return {std::move(*result), calls.load()};
    }

    static QStringList temporaryFiles(const QString& folder) {
        return QDir(folder).entryList(QStringList{"*.tmp.jpg"}, QDir::Files);
    }
};

} // namespace

TEST_F(FullDefinitionFileWriterTest, ReplacesLeftoverTemporaryAndInstallsTheTarget) {
    LibraryAsset asset = dngAsset();
    // Local noon on 2024-03-05 files the target under year, year-month, then full date.
    asset.capturedAt = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::LocalTime);
    const QString target = fullDefinitionFilePath(asset, true);
    const QString folder = QFileInfo(target).path();
    EXPECT_TRUE(folder.endsWith("/FullDefinition/2024/2024-03/2024-03-05"));
    QFile leftover(fullDefinitionTemporaryFilePath(target));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("stale");
    leftover.close();
    // The temporary sits beside the target and is named from the asset id. Its stale bytes must be
    // replaced and must not block the write.
    EXPECT_TRUE(leftover.fileName().endsWith(uuidText(asset.id) + "-fd.tmp.jpg"));

    auto [result, calls] = regenerate(asset);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value(), target);
    // Reading back 64 × 48 shows that the installed target is the decoded picture, not the stale
    // bytes.
    EXPECT_EQ(QImageReader(target).size(), QSize(64, 48));
    EXPECT_TRUE(temporaryFiles(folder).isEmpty());
}

TEST_F(FullDefinitionFileWriterTest, FilesByModificationDateWithoutCaptureDate) {
    LibraryAsset asset = dngAsset();
    QFile file(asset.filePath);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // With no capturedAt, the folder follows the original's modification time, which is set here
    // to 2019-07-14.
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2019, 7, 14), QTime(12, 0), Qt::LocalTime),
                                 QFileDevice::FileModificationTime));
    file.close();
    auto [result, calls] = regenerate(asset);
    ASSERT_TRUE(result.isSuccess());
    EXPECT_TRUE(result.value().contains("/FullDefinition/2019/2019-07/2019-07-14/")) << result.value().toStdString();
}

TEST_F(FullDefinitionFileWriterTest, MissingOriginalKeepsTheExistingTarget) {
    LibraryAsset asset = dngAsset();
    const QString target = fullDefinitionFilePath(asset, true);
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous full definition");
    old.close();
    // With the original gone, the decode fails. That failure must surface as
    // NativeExportServiceError and leave the earlier target bytes untouched.
    QFile::remove(asset.filePath);

    auto [result, calls] = regenerate(asset);
    EXPECT_EQ(calls, 1);
    ASSERT_FALSE(result.isSuccess());
    EXPECT_THROW(std::rethrow_exception(result.error()), NativeExportServiceError);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("previous full definition"));
    EXPECT_TRUE(temporaryFiles(QFileInfo(target).path()).isEmpty());
}

TEST_F(FullDefinitionFileWriterTest, MoveFailureReportsOnceAndLeavesNoTemporary) {
    LibraryAsset asset = dngAsset();
    const QString target = fullDefinitionFilePath(asset, true);
    // A non-empty folder where the target should go cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(target + "/blocker"));
    auto [result, calls] = regenerate(asset);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result.isSuccess());
    EXPECT_TRUE(temporaryFiles(QFileInfo(target).path()).isEmpty());
}

TEST_F(FullDefinitionFileWriterTest, FolderFailureCompletesBeforeReturning) {
    LibraryAsset asset = dngAsset();
    // The data home is a file, so no folder can be made below it.
    const QString blocked = home.path() + "/not-a-folder";
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Pointing XDG_DATA_HOME at a plain file makes creating the target folder fail.
    qputenv("XDG_DATA_HOME", blocked.toLocal8Bit());
    // calls and failed are plain values read right after scheduling returns. The completion must
    // therefore have run on this thread before the call came back.
    int calls = 0;
    bool failed = false;
    service.scheduleFullDefinitionRegeneration(asset, BackgroundWorker::shared(), [&](WorkResult<QString> r) {
        failed = !r.isSuccess();
        ++calls;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(failed);
}

TEST(AssetWorkSerializer, APendingRequestIsSupersededByTheNextOfItsKind) {
    // With four threads in the pool, any limit of one running item per asset comes from the
    // serializer, not the pool.
    BackgroundWorker worker(4);
    AssetWorkSerializer serializer;
    const QUuid asset = makeUuid();
    const QUuid other = makeUuid();
    QMutex lock;
    QStringList ran;
    QList<std::pair<QString, QString>> completed; // request, the outcome it received
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<bool> release{false};

    auto submit = [&](const QUuid& id, AssetWorkKind kind, const QString& name, bool fails = false) {
        serializer.submit<QString>(
            worker, id, kind,
            [&, name, fails] {
                // running counts items in flight, and maxRunning keeps the highest count seen.
                const int now = ++running;
                maxRunning = std::max(maxRunning.load(), now);
                // Request "A" spins until release is set. This keeps its asset busy, so the
                // requests submitted after it stay pending.
                while (name == "A" && !release) {
                    QThread::msleep(1);
                }
                {
                    QMutexLocker locker(&lock);
                    ran.append(name);
                }
                --running;
                if (fails) {
                    throw std::runtime_error("failed");
                }
                return name;
            },
            [&, name](WorkResult<QString> outcome) {
                QMutexLocker locker(&lock);
                completed.append({name, outcome.isSuccess() ? outcome.value() : QStringLiteral("error")});
            });
    };
    submit(asset, AssetWorkKind::developRerender, "A"); // runs, and holds the line
    ASSERT_TRUE(test::waitUntil([&] { return running.load() == 1; }));
    // B, C and D are developRerender requests for a busy asset. Each newer one supersedes the
    // pending one, so only D runs, and B and C receive D's result.
    submit(asset, AssetWorkKind::developRerender, "B");
    submit(asset, AssetWorkKind::derivedImages, "E");
    submit(asset, AssetWorkKind::developRerender, "C");
    // F throws, so its completion receives an error, while D queued after it still runs.
    submit(asset, AssetWorkKind::fullDefinitionRepair, "F", true);
    submit(asset, AssetWorkKind::developRerender, "D");
    // Another asset does not wait behind this one.
    submit(other, AssetWorkKind::developRerender, "other");
    // "other" runs while A still holds its asset, which shows that a different asset is not queued
    // behind it.
    ASSERT_TRUE(test::waitUntil([&] {
        QMutexLocker locker(&lock);
        return ran.contains("other");
    }));
    release = true;
    ASSERT_TRUE(test::waitUntil([&] {
        QMutexLocker locker(&lock);
        // Seven completions are expected: A through F and "other".
        return completed.size() == 7;
    }));
    // The pause lets any extra run or completion show up before the lists are compared.
    QThread::msleep(20);
    QMutexLocker locker(&lock);
    ran.removeAll("other");
    // A runs first, then E and F in submission order, then D. B and C never run.
    EXPECT_EQ(ran, (QStringList{"A", "E", "F", "D"}));
    completed.removeAll(std::pair<QString, QString>{"other", "other"});
    const QList<std::pair<QString, QString>> expected{
        {"A", "A"}, {"E", "E"}, {"F", "error"}, {"B", "D"}, {"C", "D"}, {"D", "D"}};
    EXPECT_EQ(completed, expected);
    EXPECT_EQ(maxRunning.load(), 2); // the two assets, never two items of one asset
}
