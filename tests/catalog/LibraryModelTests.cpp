#include "catalog/AccountSession.h"
#include "catalog/LibraryAsset.h"
#include "catalog/LibraryFilters.h"
#include "core/Identifiers.h"
#include "core/Json.h"

#include <QJsonDocument>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

LibraryAsset sampleAsset() {
    LibraryAsset a;
    a.id = makeUuid();
    a.filePath = "/photos/2024/IMG_0001.CR3";
    a.fileName = "IMG_0001.CR3";
    a.fileFormat = "CR3";
    a.fileSize = 25'000'000'000LL;
    a.capturedAt = QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30), QTimeZone::utc());
    a.cameraMake = "Canon";
    a.cameraModel = "EOS R5";
    a.lens = "RF 24-70mm";
    a.iso = "400";
    a.aperture = "f/2.8";
    a.shutterSpeed = "1/250";
    a.focalLength = "50 mm";
    a.width = 6000;
    a.height = 4000;
    a.gpsLatitude = 1.5;
    a.gpsLongitude = -2.25;
    a.rating = 3;
    a.isPicked = true;
    a.userTags = {"beach", "family"};
    a.aiAnalysisTags = {{"sea", 0.9}, {"sand", 0.8}};
    a.aiAnalysisState = AIAnalysisState::analyzed;
    a.captionText = "A beach";
    a.thumbnailPath = "/cache/t.jpg";
    a.previewPath = "/cache/p.jpg";
    a.contentChecksum = "abc";
    return a;
}

QJsonObject roundTrip(const QJsonObject& o) {
    return json::parseObject(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(LibraryAsset, DerivedTexts) {
    LibraryAsset a = sampleAsset();
    EXPECT_EQ(a.dimensionsText(), QString::fromUtf8("6000 \u00D7 4000"));
    for (auto [w, h] : {std::pair{0, 4000}, {6000, 0}, {-1, 10}, {10, -1}}) {
        a.width = w;
        a.height = h;
        EXPECT_EQ(a.dimensionsText(), "Unknown") << w << "x" << h;
    }
    EXPECT_EQ(a.gpsText(), "1.500000, -2.250000");
    a.gpsLongitude.reset();
    EXPECT_EQ(a.gpsText(), "Unavailable");

    a.aiAnalysisTags.clear();
    EXPECT_EQ(a.aiAnalysisSummaryText(), "");
    EXPECT_FALSE(a.hasAIAnalysisTags());
    for (const char* label : {"a", "b", "c", "d", "e", "f"}) {
        a.aiAnalysisTags.append({label, 0.5});
    }
    EXPECT_EQ(a.aiAnalysisSummaryText(), "a, b, c, d");
    EXPECT_EQ(a.fileURL().toLocalFile(), a.filePath);
    a.previewPath.reset();
    EXPECT_FALSE(a.previewURL().has_value());
}

TEST(LibraryAsset, JsonRoundTripAndRequiredKeys) {
    const LibraryAsset a = sampleAsset();
    const QJsonObject encoded = a.toJson();
    EXPECT_EQ(encoded.value("aiAnalysisState").toString(), "classified");
    EXPECT_EQ(encoded.value("id").toString(), uuidText(a.id));
    const LibraryAsset decoded = LibraryAsset::fromJson(roundTrip(encoded));
    EXPECT_EQ(decoded, a);
    EXPECT_EQ(hashValue(decoded), hashValue(a));

    QJsonObject withoutPreview = encoded;
    withoutPreview.remove("previewPath");
    withoutPreview.insert("thumbnailPath", QJsonValue::Null);
    const LibraryAsset partial = LibraryAsset::fromJson(withoutPreview);
    EXPECT_FALSE(partial.previewPath.has_value());
    EXPECT_FALSE(partial.thumbnailPath.has_value());
    EXPECT_FALSE(partial.toJson().contains("previewPath"));

    for (const char* key : {"contentChecksum", "rating", "userTags", "aiAnalysisState", "id"}) {
        QJsonObject missing = encoded;
        missing.remove(key);
        EXPECT_THROW(LibraryAsset::fromJson(missing), DecodingError) << key;
    }
    QJsonObject badState = encoded;
    badState.insert("aiAnalysisState", "in-progress");
    EXPECT_THROW(LibraryAsset::fromJson(badState), DecodingError);
}

TEST(LibraryAsset, EqualityComparesEveryField) {
    const LibraryAsset a = sampleAsset();
    LibraryAsset b = a;
    b.rating = 4;
    EXPECT_NE(a, b);
    b = a;
    b.gpsLatitude = 0.0;
    LibraryAsset c = a;
    c.gpsLatitude = -0.0;
    EXPECT_EQ(b, c);
    EXPECT_EQ(hashValue(b), hashValue(c));
}

TEST(AIAnalysisModel, StatesAndResultDecoding) {
    EXPECT_EQ(aiAnalysisStateFromRaw("in_progress"), AIAnalysisState::inProgress);
    EXPECT_EQ(aiAnalysisStateFromRaw("unclassified"), AIAnalysisState::notAnalyzed);
    EXPECT_FALSE(aiAnalysisStateFromRaw("in-progress").has_value());
    EXPECT_FALSE(aiAnalysisStateFromRaw("Analyzed").has_value());
    EXPECT_EQ(title(AIAnalysisState::inProgress), "Analyzing");
    EXPECT_EQ(channelPreviewStateFromRaw("full_definition"), ChannelPreviewState::fullDefinition);
    EXPECT_EQ(title(ChannelPreviewState::fullDefinition), "Full Definition");

    const QJsonObject minimal = json::parseObject(
        R"({"tags":[{"label":"sea","score":0.9}],"tagSets":["general"],"extraTags":[],"limit":10,"minimumConfidence":0.25})");
    const AIAnalysisResult r = AIAnalysisResult::fromJson(minimal);
    EXPECT_FALSE(r.captionText.has_value());
    EXPECT_FALSE(r.profile.has_value());
    EXPECT_EQ(r.limit, 10);
    EXPECT_EQ(AIAnalysisResult::fromJson(r.toJson()), r);
    QJsonObject noLimit = minimal;
    noLimit.remove("limit");
    EXPECT_THROW(AIAnalysisResult::fromJson(noLimit), DecodingError);
    QJsonObject badTag = minimal;
    badTag.insert("tags", json::parseObject(R"({"t":[{"label":"x"}]})").value("t"));
    EXPECT_THROW(AIAnalysisResult::fromJson(badTag), DecodingError);
}

TEST(FullDefinitionViewport, StandardisedRectanglesAreEqual) {
    const QUuid id = makeUuid();
    const FullDefinitionViewport a{id, QRectF(0.5, 0.5, -0.25, -0.25)};
    const FullDefinitionViewport b{id, QRectF(0.25, 0.25, 0.25, 0.25)};
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashValue(a), hashValue(b));
    EXPECT_NE(a, (FullDefinitionViewport{makeUuid(), QRectF(0.25, 0.25, 0.25, 0.25)}));
}

TEST(LibraryFilters, LenientDecodingAndRoundTrip) {
    EXPECT_EQ(LibraryFilters::fromJson(QJsonObject()), LibraryFilters());
    EXPECT_FALSE(LibraryFilters::fromJson(json::parseObject(R"({"minimumRating":null})")).minimumRating.has_value());
    EXPECT_THROW(LibraryFilters::fromJson(json::parseObject(R"({"tagged":"yes"})")), DecodingError);
    EXPECT_THROW(LibraryFilters::fromJson(json::parseObject(R"({"lens":3})")), DecodingError);

    const QJsonObject empty = LibraryFilters().toJson();
    EXPECT_EQ(empty.size(), 18); // three flags and fifteen texts, no rating bounds
    EXPECT_FALSE(empty.contains("minimumRating"));
    EXPECT_EQ(LibraryFilters::fromJson(empty), LibraryFilters());

    LibraryFilters f;
    f.minimumRating = 2;
    f.cameraModel = "R5";
    f.folderPath = "/photos";
    EXPECT_EQ(LibraryFilters::fromJson(roundTrip(f.toJson())), f);
    LibraryFilters g = f;
    g.folderPath = "/other";
    EXPECT_NE(f, g);
}

TEST(LibraryFilters, HasActiveFilters) {
    struct Case {
        const char* name;
        std::function<void(LibraryFilters&)> change;
        bool active;
    };
    const Case cases[] = {
        {"empty", [](LibraryFilters&) {}, false},
        {"folder only", [](LibraryFilters& f) { f.folderPath = "/a"; }, false},
        {"blank file name", [](LibraryFilters& f) { f.fileName = "  \n"; }, false},
        {"minimum rating 0", [](LibraryFilters& f) { f.minimumRating = 0; }, true},
        {"maximum rating", [](LibraryFilters& f) { f.maximumRating = 5; }, true},
        {"tagged", [](LibraryFilters& f) { f.tagged = true; }, true},
        {"tag text", [](LibraryFilters& f) { f.tagText = "x"; }, true},
        {"min width", [](LibraryFilters& f) { f.minWidth = " 3000 "; }, true},
    };
    for (const Case& c : cases) {
        LibraryFilters f;
        c.change(f);
        EXPECT_EQ(f.hasActiveFilters(), c.active) << c.name;
    }
}

TEST(LibrarySearchModel, SortOptionsStatesAndPresets) {
    EXPECT_EQ(kAllLibrarySortOptions.size(), 6u);
    for (LibrarySortOption option : kAllLibrarySortOptions) {
        EXPECT_EQ(librarySortOptionFromRaw(rawValue(option)), option);
    }
    EXPECT_EQ(title(LibrarySortOption::ratingAscending), "Rating (Low-High)");
    EXPECT_FALSE(librarySortOptionFromRaw("newest").has_value());

    LibrarySearchState state{"beach", LibraryFilters(), LibrarySortOption::fileNameDescending};
    EXPECT_EQ(LibrarySearchState::fromJson(roundTrip(state.toJson())), state);
    QJsonObject badSort = state.toJson();
    badSort.insert("sortOption", "newest");
    EXPECT_THROW(LibrarySearchState::fromJson(badSort), DecodingError);
    QJsonObject noFilters = state.toJson();
    noFilters.remove("filters");
    EXPECT_THROW(LibrarySearchState::fromJson(noFilters), DecodingError);

    const LibraryFilterPreset preset{makeUuid(), "Picks", "beach", LibraryFilters()};
    EXPECT_EQ(LibraryFilterPreset::fromJson(roundTrip(preset.toJson())), preset);
    LibraryFilterPreset other = preset;
    other.id = makeUuid();
    EXPECT_NE(preset, other);

    const LibraryFolderNode leaf{"/a/b", "b", 1, {}};
    EXPECT_NE((LibraryFolderNode{"/a", "a", 1, {leaf}}), (LibraryFolderNode{"/a", "a", 2, {leaf}}));
    // Children are compared at every depth.
    const LibraryFolderNode deep{"/a", "a", 1, {LibraryFolderNode{"/a/b", "b", 1, {leaf}}}};
    LibraryFolderNode changed = deep;
    changed.children[0].children[0].assetCount = 2;
    EXPECT_EQ(deep, deep);
    EXPECT_NE(deep, changed);
    EXPECT_NE(hashValue(deep), hashValue(changed));
}

TEST(AccountModel, StatusSessionAndState) {
    EXPECT_EQ(connectionStatusFromRaw("connected"), ConnectionStatus::connected);
    EXPECT_FALSE(connectionStatusFromRaw("Connected").has_value());

    const QDateTime expiry = QDateTime(QDate(2027, 1, 1), QTime(0, 0), QTimeZone::utc());
    const AccountSession a{"a@example.com", "secret-token-1", expiry};
    AccountSession b = a;
    b.token = "secret-token-2";
    EXPECT_NE(a, b);
    QString printed;
    QDebug(&printed) << a;
    EXPECT_TRUE(printed.contains("a@example.com"));
    EXPECT_FALSE(printed.contains("secret-token-1"));

    const AccountState state = AccountState::fromJson(json::parseObject(
        R"({"connectionStatus":"signedOut","email":"","pendingCodeSent":false,"pendingMessage":"","verificationCode":""})"));
    EXPECT_FALSE(state.tokenExpiresAt.has_value());
    EXPECT_FALSE(state.toJson().contains("tokenExpiresAt"));
    EXPECT_EQ(state, AccountState());
    AccountState pending = state;
    pending.pendingRegistrationExpiresAt = expiry;
    EXPECT_NE(pending, state);
    EXPECT_EQ(AccountState::fromJson(roundTrip(pending.toJson())), pending);
    EXPECT_THROW(AccountState::fromJson(json::parseObject(R"({"connectionStatus":"signedOut"})")), DecodingError);

    const PendingRegistrationState registration{"a@example.com", expiry};
    EXPECT_EQ(PendingRegistrationState::fromJson(registration.toJson()), registration);
}
