#include "access/AIAnalysisService.h"
#include "access/AccessAPIClient.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "rendering/BackgroundWorker.h"
#include "LoopbackTestService.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tavrin {
namespace {

class AIAnalysisServiceTest : public test::TempDataHomeTest {
protected:
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = home.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    static QString loadFailure(const LibraryAsset& asset) {
        try {
            AIAnalysisService::loadThumbnailData(asset);
        } catch (const Error& e) {
            EXPECT_EQ(e.domain(), "TavrinApp");
            EXPECT_EQ(e.code(), 2);
            return e.description();
        }
        return QString();
    }
};

TEST_F(AIAnalysisServiceTest, ThumbnailPathWinsOverThePreviewEvenWhenItsFileIsGone) {
    LibraryAsset asset;
    asset.thumbnailPath = home.path() + QStringLiteral("/deleted-thumbnail.jpg");
    asset.previewPath = writeFile(QStringLiteral("preview.jpg"), "preview bytes");
    EXPECT_EQ(loadFailure(asset), "The local thumbnail is missing. Regenerate it first.");

    asset.thumbnailPath.reset();
    EXPECT_EQ(AIAnalysisService::loadThumbnailData(asset), QByteArray("preview bytes"));

    asset.thumbnailPath = writeFile(QStringLiteral("thumbnail.jpg"), "thumbnail bytes");
    EXPECT_EQ(AIAnalysisService::loadThumbnailData(asset), QByteArray("thumbnail bytes"));

    asset.thumbnailPath.reset();
    asset.previewPath.reset();
    EXPECT_EQ(loadFailure(asset), "The asset has no local thumbnail for AI analysis.");
}

TEST(AIAnalysisServiceMapping, ResultTakesTheServiceEchoAndEveryTagInOrder) {
    AccessAIAnalysisResponse response;
    response.tags = {{"beach", 0.9}, {"dog", 0.1}, {"sky", 0.5}};
    response.caption = QString();
    response.meta = AccessAIAnalysisMeta{QStringLiteral("wildlife"), {"animals"}, {}, 5, 0.3};
    const AIAnalysisResult result = aiAnalysisResultFromResponse(response);
    EXPECT_EQ(result.tags, (QList<AIAnalysisTag>{{"beach", 0.9}, {"dog", 0.1}, {"sky", 0.5}}));
    EXPECT_EQ(result.captionText, QString()); // an empty caption stays empty, not absent
    EXPECT_EQ(result.profile, "wildlife");
    EXPECT_EQ(result.tagSets, QStringList{"animals"});
    EXPECT_EQ(result.limit, 5);
    EXPECT_EQ(result.minimumConfidence, 0.3);

    const AccessAIAnalysisOptions options = aiAnalysisOptions(AIAnalysisSettings{});
    EXPECT_EQ(options.profile, "default");
    EXPECT_TRUE(options.tagSets.isEmpty() && options.extraTags.isEmpty());
    EXPECT_EQ(options.limit, 10);
    EXPECT_EQ(options.minScore, 0.25);
    EXPECT_TRUE(options.includeCaption);
}

class AIAnalysisServiceRequestTest : public AIAnalysisServiceTest {
protected:
    AIAnalysisServiceRequestTest() : client(std::make_shared<const AccessAPIClient>(service.baseURL())), analysis(client) {}

    // The analysis's error, rethrown from its future.
    template <typename E>
    static E failure(QFuture<AIAnalysisResult> future) {
        try {
            future.waitForFinished();
            future.result();
        } catch (const E& e) {
            return e;
        }
        ADD_FAILURE() << "the analysis did not fail as expected";
        throw std::logic_error("no failure");
    }

    test::LoopbackTestService service;
    std::shared_ptr<const AccessAPIClient> client;
    AIAnalysisService analysis;
};

TEST_F(AIAnalysisServiceRequestTest, SendsTheThumbnailUnderTheAssetFileNameAndKeepsTheServiceEcho) {
    service.reply(200, R"({"tags":[{"label":"beach","score":0.9},{"label":"dog","score":0.1},)"
                       R"({"label":"sky","score":0.5}],"meta":{"profile":"default","tag_sets":[],)"
                       R"("extra_tags":[],"limit":5,"min_score":0.3}})");
    LibraryAsset asset;
    asset.fileName = QStringLiteral("IMG_0001.CR3");
    asset.thumbnailPath = writeFile(QStringLiteral("thumb.jpg"), "THUMBNAIL");
    const AIAnalysisResult result = analysis.analyze(asset, AIAnalysisSettings{}, QStringLiteral("tok")).result();

    EXPECT_EQ(result.tags, (QList<AIAnalysisTag>{{"beach", 0.9}, {"dog", 0.1}, {"sky", 0.5}}));
    EXPECT_EQ(result.limit, 5);
    EXPECT_EQ(result.minimumConfidence, 0.3);
    EXPECT_EQ(result.captionText, std::nullopt);
    const auto request = service.requests().value(0);
    EXPECT_EQ(request.target, "/v1/ai/analysis?profile=default&limit=10&min_score=0.25&include_caption=true");
    EXPECT_TRUE(request.body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"IMG_0001.CR3\"\r\n"
                                      "Content-Type: image/jpeg\r\n\r\nTHUMBNAIL\r\n"));
}

TEST_F(AIAnalysisServiceRequestTest, AnAnalysisDoesNotWaitForTheImageWorker) {
    service.reply(200, R"({"tags":[],"caption":"x","meta":{"tag_sets":[],"extra_tags":[],"limit":10,"min_score":0.25}})");
    LibraryAsset asset;
    asset.fileName = QStringLiteral("IMG_0003.JPG");
    asset.thumbnailPath = writeFile(QStringLiteral("thumb.jpg"), "THUMBNAIL");

    // Every thread of the image worker is busy with long work.
    BackgroundWorker& worker = BackgroundWorker::shared();
    std::atomic<int> busy = 0;
    std::atomic<bool> release = false;
    for (int i = 0; i < worker.width(); ++i) {
        worker.submit([&] {
            ++busy;
            while (!release) {
                QThread::msleep(2);
            }
        });
    }
    ASSERT_TRUE(test::waitUntil([&] { return busy == worker.width(); }));
    QFuture<AIAnalysisResult> future = analysis.analyze(asset, AIAnalysisSettings{}, QStringLiteral("tok"));
    const bool finished = test::waitUntil([&] { return future.isFinished(); }, 5000);
    release = true;
    worker.queue().waitForDone();
    ASSERT_TRUE(finished);
    EXPECT_EQ(future.result().captionText, QString("x"));
}

TEST_F(AIAnalysisServiceRequestTest, SendsThePreviewWithoutAThumbnailPathAndNothingWithoutEither) {
    service.reply(200, R"({"tags":[],"meta":{"tag_sets":[],"extra_tags":[],"limit":10,"min_score":0.25}})");
    LibraryAsset asset;
    asset.fileName = QStringLiteral("IMG_0002.JPG");
    asset.previewPath = writeFile(QStringLiteral("preview.jpg"), "PREVIEW");
    analysis.analyze(asset, AIAnalysisSettings{}, QStringLiteral("tok")).waitForFinished();
    EXPECT_TRUE(service.requests().value(0).body.contains("\r\n\r\nPREVIEW\r\n"));

    service.clear();
    asset.previewPath.reset();
    EXPECT_EQ(failure<Error>(analysis.analyze(asset, AIAnalysisSettings{}, QStringLiteral("tok"))).description(),
              "The asset has no local thumbnail for AI analysis.");
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(AIAnalysisServiceRequestTest, AnUnauthorizedAnswerReachesTheCallerUnchanged) {
    service.reply(401, "Token expired.");
    LibraryAsset asset;
    asset.fileName = QStringLiteral("IMG_0003.JPG");
    asset.thumbnailPath = writeFile(QStringLiteral("thumb.jpg"), "THUMBNAIL");
    const AccessAPIError error = failure<AccessAPIError>(analysis.analyze(asset, AIAnalysisSettings{}, QStringLiteral("tok")));
    EXPECT_EQ(error.kind(), AccessAPIError::Kind::unauthorized);
    EXPECT_EQ(error.description(), "Token expired.");
}

} // namespace
} // namespace tavrin
