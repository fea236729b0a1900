#include "access/AIAnalysisService.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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

} // namespace
} // namespace tavrin
