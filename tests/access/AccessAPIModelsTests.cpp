#include "access/AccessAPIModels.h"
#include "core/Error.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

QJsonObject parse(const char* text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

constexpr const char* kModelsMeta = R"({"profile":"default","tag_sets":["people"],"extra_tags":[],"limit":10,"min_score":0.25})";

} // namespace

TEST(AccessAPIModelsTest, JobItemNameTagsAndErrorRules) {
    const QString meta = QString::fromLatin1(kModelsMeta);
    const QString withResult =
        QStringLiteral(R"({"status":"done","tags":[{"label":"own","score":1}],"result":{"tags":[{"label":"cat","score":0.9}],"meta":%1}})").arg(meta);
    const auto item = AccessAPIPredictJobItemResponse::fromJson(parse(withResult.toUtf8().constData()));
    ASSERT_EQ(item.tags.size(), 1);
    EXPECT_EQ(item.tags[0].label, "cat");
    ASSERT_TRUE(item.meta);
    EXPECT_EQ(item.meta->tagSets, QStringList{"people"});

    struct Case {
        const char* json;
        std::optional<QString> fileName;
        std::optional<QString> error;
        qsizetype tags;
    };
    const Case cases[] = {
        {R"({"status":"done","file_name":"a.jpg","filename":"b.jpg"})", "a.jpg", std::nullopt, 0},
        {R"({"status":"done","file_name":null,"filename":"b.jpg"})", "b.jpg", std::nullopt, 0},
        {R"({"status":"done"})", std::nullopt, std::nullopt, 0},
        {R"({"status":"failed","error":"too big"})", std::nullopt, "too big", 0},
        {R"({"status":"failed","error_message":"first","error":"second"})", std::nullopt, "first", 0},
        {R"({"status":"done","tags":[{"label":"dog","score":0.5}],"caption":"A dog"})", std::nullopt, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = AccessAPIPredictJobItemResponse::fromJson(parse(c.json));
        EXPECT_EQ(decoded.fileName, c.fileName);
        EXPECT_EQ(decoded.errorMessage, c.error);
        EXPECT_EQ(decoded.tags.size(), c.tags);
    }
}

TEST(AccessAPIModelsTest, StrictDecodingFailsTheWholeValue) {
    EXPECT_FALSE(AccessAIAnalysisResponse::fromJson(parse(R"({"tags":[],"meta":{"tag_sets":[],"extra_tags":[],"limit":5,"min_score":0.1}})"))
                     .caption.has_value());
    const char* failing[] = {
        R"({"tags":[],"caption":"x"})",
        R"({"tags":[],"meta":{"extra_tags":[],"limit":5,"min_score":0.1}})",
        R"({"tags":[{"label":"a","score":"0.5"}],"meta":{"tag_sets":[],"extra_tags":[],"limit":5,"min_score":0.1}})",
        R"({"tags":[],"meta":{"tag_sets":[],"extra_tags":[],"limit":5.5,"min_score":0.1}})",
    };
    for (const char* json : failing) {
        SCOPED_TRACE(json);
        EXPECT_THROW(AccessAIAnalysisResponse::fromJson(parse(json)), DecodingError);
    }
    EXPECT_THROW(AccessAPIPredictJobResponse::fromJson(parse(
                     R"({"job_id":"j","status":"done","total_items":1,"completed_items":1,"failed_items":0,)"
                     R"("items":[{"status":"done","result":{"tags":[]}}]})")),
                 DecodingError);
    EXPECT_THROW(AccessAPIRegistrationResponse::fromJson(
                     parse(R"({"registration_id":5,"status":"sent","expires_at":"2026-05-01T12:00:00Z"})")),
                 DecodingError);
}

TEST(AccessAPIModelsTest, DatesNeedATimeZone) {
    const auto ok = AccessAPITokenResponse::fromJson(parse(R"({"token":"t","expires_at":"2026-05-01T14:00:00+02:00"})"));
    EXPECT_EQ(ok.expiresAt, QDateTime(QDate(2026, 5, 1), QTime(12, 0), QTimeZone::utc()));
    for (const char* date : {"2026-05-01T12:00:00", "2026-05-01", "tomorrow"}) {
        SCOPED_TRACE(date);
        QJsonObject o{{"token", "t"}, {"expires_at", date}};
        EXPECT_THROW(AccessAPITokenResponse::fromJson(o), DecodingError);
    }
}

TEST(AccessAPIModelsTest, TerminalJobStatuses) {
    AccessAPIPredictJobResponse job;
    for (const char* status : {"DONE", "Partial", "cancelled", "canceled", "failed", "completed"}) {
        job.status = status;
        EXPECT_TRUE(job.isTerminal()) << status;
    }
    for (const char* status : {"running", "queued", ""}) {
        job.status = status;
        EXPECT_FALSE(job.isTerminal()) << status;
    }
}
