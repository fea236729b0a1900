#include "access/AiAnalysisQueueService.h"
#include "core/Identifiers.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

LibraryAsset asset(const QString& fileName) {
    LibraryAsset a;
    a.id = makeUuid();
    a.fileName = fileName;
    return a;
}

AccessAPIPredictJobItemResponse item(std::optional<QString> fileName, const QString& status,
                                     QList<AccessAIAnalysisTag> tags = {{QStringLiteral("dog"), 0.9}}) {
    AccessAPIPredictJobItemResponse i;
    i.fileName = std::move(fileName);
    i.status = status;
    i.tags = std::move(tags);
    return i;
}

AccessAPIPredictJobResponse job(const QString& status, QList<AccessAPIPredictJobItemResponse> items) {
    AccessAPIPredictJobResponse j;
    j.jobID = QStringLiteral("job-1");
    j.status = status;
    j.items = std::move(items);
    return j;
}

const AIAnalysisQueryDefaults kDefaults{QStringLiteral("default"), {}, {}, 10, 0.25};

TEST(AiAnalysisQueueMapping, SameFileNamesAreMatchedInBatchOrder) {
    const QList<LibraryAsset> assets{asset("IMG_1.JPG"), asset("IMG_1.JPG"), asset("IMG_2.JPG")};
    auto first = item(QStringLiteral("IMG_1.JPG"), "done", {{"first", 0.5}});
    auto second = item(QStringLiteral("IMG_1.JPG"), "done", {{"second", 0.5}});
    const auto outcome = AiAnalysisQueueService::mapJobResults(job("running", {first, second}), assets, false, kDefaults);
    ASSERT_EQ(outcome.resultsByAssetID.size(), 2);
    EXPECT_EQ(outcome.resultsByAssetID.value(assets[0].id).tags.value(0).label, "first");
    EXPECT_EQ(outcome.resultsByAssetID.value(assets[1].id).tags.value(0).label, "second");
    EXPECT_TRUE(outcome.failuresByAssetID.isEmpty()); // a running job fails nobody for missing items
}

TEST(AiAnalysisQueueMapping, UnnamedOrUnknownItemsTakeTheFirstUnmatchedAssetAndExtrasAreIgnored) {
    const QList<LibraryAsset> assets{asset("A.JPG"), asset("B.JPG")};
    const auto outcome = AiAnalysisQueueService::mapJobResults(
        job("done", {item(QStringLiteral("B.JPG"), "done"), item(std::nullopt, "done"),
                     item(QStringLiteral("nothing.jpg"), "done")}),
        assets, true, kDefaults);
    EXPECT_EQ(outcome.resultsByAssetID.size(), 2);
    EXPECT_TRUE(outcome.resultsByAssetID.contains(assets[0].id));
    EXPECT_TRUE(outcome.failuresByAssetID.isEmpty());
    EXPECT_EQ(AiAnalysisQueueService::matchAsset(assets, "B.JPG", {}), assets[1]);
    EXPECT_EQ(AiAnalysisQueueService::matchAsset(assets, "B.JPG", {assets[1].id}), std::nullopt);
}

TEST(AiAnalysisQueueMapping, TerminalJobFailsTheAssetsItDidNotList) {
    QList<LibraryAsset> assets;
    QList<AccessAPIPredictJobItemResponse> items;
    for (int i = 0; i < 8; ++i) {
        assets.append(asset(QStringLiteral("IMG_%1.CR3").arg(i)));
        if (i < 6) {
            items.append(item(assets.last().fileName, "succeeded"));
        }
    }
    const auto outcome = AiAnalysisQueueService::mapJobResults(job("partial", items), assets, true, kDefaults);
    EXPECT_EQ(outcome.resultsByAssetID.size(), 6);
    ASSERT_EQ(outcome.failuresByAssetID.size(), 2);
    EXPECT_EQ(outcome.failuresByAssetID.value(assets[6].id), "AI analysis did not return a result for IMG_6.CR3.");
    EXPECT_EQ(outcome.failuresByAssetID.value(assets[7].id), "AI analysis did not return a result for IMG_7.CR3.");
}

TEST(AiAnalysisQueueMapping, ItemStatusAndContentDecideBetweenResultAndFailure) {
    struct Case {
        const char* status;
        bool tags;
        std::optional<QString> caption;
        std::optional<QString> error;
        std::optional<QString> expectedFailure; // none: a result
    };
    const QList<Case> cases{
        {"COMPLETED", true, std::nullopt, std::nullopt, std::nullopt},
        {"Success", false, QStringLiteral("A dog"), std::nullopt, std::nullopt},
        {"done", false, std::nullopt, std::nullopt, QStringLiteral("AI analysis failed for A.JPG.")},
        {"done", false, std::nullopt, QStringLiteral("no faces"), QStringLiteral("no faces")},
        {"failed", true, std::nullopt, QStringLiteral("quota"), QStringLiteral("quota")},
        {"running", true, std::nullopt, std::nullopt, QStringLiteral("AI analysis failed for A.JPG.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        const QList<LibraryAsset> assets{asset("A.JPG")};
        auto i = item(QStringLiteral("A.JPG"), c.status, c.tags ? QList<AccessAIAnalysisTag>{{"dog", 0.9}} : QList<AccessAIAnalysisTag>{});
        i.caption = c.caption;
        i.errorMessage = c.error;
        const auto outcome = AiAnalysisQueueService::mapJobResults(job("running", {i}), assets, false, kDefaults);
        if (c.expectedFailure) {
            EXPECT_TRUE(outcome.resultsByAssetID.isEmpty());
            EXPECT_EQ(outcome.failuresByAssetID.value(assets[0].id), *c.expectedFailure);
        } else {
            EXPECT_TRUE(outcome.failuresByAssetID.isEmpty());
            EXPECT_EQ(outcome.resultsByAssetID.value(assets[0].id).captionText, c.caption);
        }
    }
}

TEST(AiAnalysisQueueMapping, ResultParametersComeFromTheItemMetaElseTheQueryDefaults) {
    const QList<LibraryAsset> assets{asset("A.JPG"), asset("B.JPG")};
    auto withMeta = item(QStringLiteral("A.JPG"), "done", {{"cat", 0.4}, {"pet", 0.2}});
    withMeta.meta = AccessAIAnalysisMeta{std::nullopt, {"animals"}, {"tabby"}, 5, 0.3};
    const auto outcome = AiAnalysisQueueService::mapJobResults(
        job("done", {withMeta, item(QStringLiteral("B.JPG"), "done")}), assets, true, kDefaults);

    const AIAnalysisResult a = outcome.resultsByAssetID.value(assets[0].id);
    EXPECT_EQ(a.tags, (QList<AIAnalysisTag>{{"cat", 0.4}, {"pet", 0.2}}));
    EXPECT_EQ(a.profile, "default");
    EXPECT_EQ(a.tagSets, QStringList{"animals"});
    EXPECT_EQ(a.extraTags, QStringList{"tabby"});
    EXPECT_EQ(a.limit, 5);
    EXPECT_EQ(a.minimumConfidence, 0.3);

    const AIAnalysisResult b = outcome.resultsByAssetID.value(assets[1].id);
    EXPECT_EQ(b.profile, "default");
    EXPECT_EQ(b.limit, 10);
    EXPECT_EQ(b.minimumConfidence, 0.25);
    EXPECT_EQ(b.captionText, std::nullopt);
}

} // namespace
} // namespace tavrin
