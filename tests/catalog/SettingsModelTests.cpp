#include "catalog/AppSettings.h"
#include "core/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

QJsonObject parse(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

QJsonObject settingsObject(const QJsonObject& general, const QJsonObject& ai) {
    return QJsonObject{{"general", general}, {"aiAnalysis", ai}, {"savedFilters", QJsonArray()},
                       {"accessAPIBaseURL", defaultAccessAPIBaseURL()}};
}

QJsonObject defaultAI() { return AIAnalysisSettings{}.toJson(); }

} // namespace

TEST(GeneralSettingsTest, LegacyStartupModeDecoding) {
    struct Case {
        const char* json;
        AppMode mode;
        ReviewMode review;
    };
    const Case cases[] = {
        {R"({"defaultStartupMode":"channel"})", AppMode::review, ReviewMode::preview},
        {R"({"defaultAppMode":"learn","defaultStartupMode":"grid"})", AppMode::review, ReviewMode::grid},
        {R"({"defaultReviewMode":"preview","defaultStartupMode":"develop"})", AppMode::develop, ReviewMode::preview},
        {R"({"defaultAppMode":"develop","defaultStartupMode":"learn"})", AppMode::develop, ReviewMode::grid},
        {R"({"defaultAppMode":null,"defaultReviewMode":"preview"})", AppMode::review, ReviewMode::preview},
        {R"({})", AppMode::review, ReviewMode::grid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const GeneralSettings s = GeneralSettings::fromJson(parse(c.json));
        EXPECT_EQ(s.defaultAppMode, c.mode);
        EXPECT_EQ(s.defaultReviewMode, c.review);
        EXPECT_FALSE(s.useSystemTheme);
        EXPECT_TRUE(s.rememberLastFolder);
    }
}

TEST(GeneralSettingsTest, WrongTypesAndUnknownModesFail) {
    for (const char* json : {R"({"defaultAppMode":"Review"})", R"({"defaultReviewMode":"channel"})",
                             R"({"useSystemTheme":"yes"})", R"({"defaultAppMode":1})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(GeneralSettings::fromJson(parse(json)), DecodingError);
    }
}

TEST(GeneralSettingsTest, EncodingDropsTheLegacyKey) {
    const QJsonObject encoded = GeneralSettings::fromJson(parse(R"({"defaultStartupMode":"channel"})")).toJson();
    EXPECT_FALSE(encoded.contains("defaultStartupMode"));
    EXPECT_EQ(encoded.value("defaultReviewMode").toString(), "preview");
    EXPECT_EQ(encoded.size(), 4);
}

TEST(AppSettingsTest, MissingAnalysisKeyFailsTheWholeValue) {
    QJsonObject ai = defaultAI();
    ai.remove("minimumConfidence");
    EXPECT_THROW(AppSettings::fromJson(settingsObject(QJsonObject(), ai)), DecodingError);
    QJsonObject noURL = settingsObject(QJsonObject(), defaultAI());
    noURL.remove("accessAPIBaseURL");
    EXPECT_THROW(AppSettings::fromJson(noURL), DecodingError);
}

TEST(AppSettingsTest, SessionIsOptionalAndItsTokenIsNeverEncoded) {
    const AppSettings plain = AppSettings::fromJson(settingsObject(QJsonObject(), defaultAI()));
    EXPECT_FALSE(plain.accountSession);
    EXPECT_FALSE(plain.toJson().contains("accountSession"));
    EXPECT_EQ(plain, AppSettings::defaults());

    QJsonObject withLegacy = settingsObject(QJsonObject(), defaultAI());
    withLegacy.insert("accountSession", parse(R"({"email":"a@b.c","expiresAt":100,"token":"s3cret"})"));
    const AppSettings decoded = AppSettings::fromJson(withLegacy);
    ASSERT_TRUE(decoded.accountSession);
    EXPECT_EQ(decoded.accountSession->token, "s3cret");
    EXPECT_EQ(decoded.accountSession->expiresAt, QDateTime::fromSecsSinceEpoch(978307300, QTimeZone::utc()));
    const QByteArray encoded = QJsonDocument(decoded.toJson()).toJson(QJsonDocument::Compact);
    EXPECT_FALSE(encoded.contains("token"));
    EXPECT_FALSE(encoded.contains("s3cret"));
    EXPECT_TRUE(encoded.contains(R"("expiresAt":100)"));
}

TEST(AppSettingsTest, DefaultsAndEquality) {
    const AppSettings d = AppSettings::defaults();
    EXPECT_EQ(d.aiAnalysis.maximumTagsPerImage, 10);
    EXPECT_EQ(d.aiAnalysis.minimumConfidence, 0.25);
    EXPECT_TRUE(d.aiAnalysis.enabled);
    EXPECT_FALSE(d.aiAnalysis.analyzeAutomaticallyAfterImport);
    EXPECT_TRUE(d.accessAPIBaseURL.startsWith("https://"));
    EXPECT_TRUE(d.accessAPIBaseURL.endsWith("/v1/"));

    LibraryFilterPreset a;
    a.id = QUuid::createUuid();
    a.name = "A";
    LibraryFilterPreset b = a;
    b.id = QUuid::createUuid();
    b.name = "B";
    AppSettings x = d, y = d;
    x.savedFilters = {a, b};
    y.savedFilters = {b, a};
    EXPECT_NE(x, y);

    AppSettings s1 = d, s2 = d;
    s1.accountSession = AccountSession{"a@b.c", "one", QDateTime::fromSecsSinceEpoch(5, QTimeZone::utc())};
    s2.accountSession = AccountSession{"a@b.c", "two", QDateTime::fromSecsSinceEpoch(5, QTimeZone::utc())};
    EXPECT_NE(s1, s2);
    s2.accountSession->token = "one";
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(hashValue(s1), hashValue(s2));
}

TEST(AppSettingsTest, Normalization) {
    const QString def = defaultAccessAPIBaseURL();
    const QString former = formerAccessAPIHost();
    struct Case {
        int tags;
        double confidence;
        QString url;
        int expectedTags;
        double expectedConfidence;
        QString expectedURL;
    };
    const QString custom = QStringLiteral("https://example.org/v1/");
    const Case cases[] = {
        {15, 0.6, custom, 10, 0.25, custom},
        {14, 0.5, custom, 14, 0.5, custom},
        {15, 0.60000001, custom, 10, 0.60000001, custom},
        {10, 0.25, "https://example.org/predict", 10, 0.25, def},
        {10, 0.25, "https://" + former + ":8443/v1/", 10, 0.25, def},
        {10, 0.25, "https://example.org/PREDICT", 10, 0.25, "https://example.org/PREDICT"},
        {10, 0.25, "https://" + former.toUpper() + "/v1/", 10, 0.25, "https://" + former.toUpper() + "/v1/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        AppSettings s;
        s.aiAnalysis.maximumTagsPerImage = c.tags;
        s.aiAnalysis.minimumConfidence = c.confidence;
        s.accessAPIBaseURL = c.url;
        s.accountSession = AccountSession{"a@b.c", "t", QDateTime::fromSecsSinceEpoch(1, QTimeZone::utc())};
        const AppSettings n = s.normalized();
        EXPECT_EQ(n.aiAnalysis.maximumTagsPerImage, c.expectedTags);
        EXPECT_EQ(n.aiAnalysis.minimumConfidence, c.expectedConfidence);
        EXPECT_EQ(n.accessAPIBaseURL, c.expectedURL);
        EXPECT_EQ(n.accountSession, s.accountSession);
    }
    EXPECT_EQ(AppSettings::defaults().normalized(), AppSettings::defaults());
}
