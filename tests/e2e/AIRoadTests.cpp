// The AI analysis road, signed in against a loopback access service: automatic analysis after an
// import, the tags stored with the assets and found by the search.
#include "E2ETestSupport.h"

#include "LoopbackTestService.h"
#include "access/AccessAPIClient.h"
#include "access/AccessStore.h"
#include "app/AppComposition.h"
#include "library/AssetsStore.h"
#include "library/ReviewStore.h"
#include "review/ReviewInspectorView.h"
#include "review/ReviewToolbarView.h"
#include "review/ReviewView.h"
#include "widgets/WrappingTagCloud.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <mutex>

using namespace tavrin;
using namespace tavrin::e2e;

namespace {

// The access service's batch jobs: a submission becomes a queued job and the first fetch
// finds it done, each image tagged "seascape" and with a tag of its own.
class JobService {
public:
    JobService() {
        service.setHandler([this](const test::LoopbackTestService::Request& request) { return handle(request); });
    }

    QStringList submittedFileNames() const {
        std::lock_guard lock(mutex_);
        QStringList names;
        for (const QStringList& job : jobs_) {
            names += job;
        }
        return names;
    }
    QStringList bearerTokens() const {
        std::lock_guard lock(mutex_);
        return tokens_;
    }

    test::LoopbackTestService service;

private:
    test::LoopbackTestService::Reply handle(const test::LoopbackTestService::Request& request) {
        static const QRegularExpression fileName(QStringLiteral("filename=\"([^\"]*)\""));
        static const QByteArray jobsPath = "/v1/ai/analysis/jobs";
        std::lock_guard lock(mutex_);
        test::LoopbackTestService::Reply reply;
        if (request.target.startsWith("/health")) {
            reply.body = R"({"status":"ok"})";
            return reply;
        }
        if (request.target.startsWith(jobsPath)) {
            tokens_.append(QString::fromUtf8(request.headers.value("authorization")));
        }
        if (request.method == "POST" && request.target.startsWith(jobsPath + "?")) {
            QStringList names;
            auto matches = fileName.globalMatch(QString::fromUtf8(request.body));
            while (matches.hasNext()) {
                names.append(matches.next().captured(1));
            }
            const QString jobID = QStringLiteral("job-%1").arg(jobs_.size() + 1);
            jobs_.insert(jobID, names);
            reply.body = job(jobID, QStringLiteral("queued"), {});
            return reply;
        }
        if (request.method == "GET" && request.target.startsWith(jobsPath + "/")) {
            const QString jobID = QString::fromUtf8(request.target.mid(jobsPath.size() + 1));
            reply.body = job(jobID, QStringLiteral("done"), jobs_.value(jobID));
            return reply;
        }
        reply.status = 404;
        reply.body = "not found";
        return reply;
    }

    static QByteArray job(const QString& jobID, const QString& status, const QStringList& names) {
        QJsonArray items;
        for (const QString& name : names) {
            const QString own = name.section(QLatin1Char('.'), 0, 0).toLower().remove(QLatin1Char('_'));
            items.append(QJsonObject{{"file_name", name},
                                     {"status", "done"},
                                     {"tags", QJsonArray{QJsonObject{{"label", "seascape"}, {"score", 0.93}},
                                                         QJsonObject{{"label", own}, {"score", 0.71}}}}});
        }
        return QJsonDocument(QJsonObject{{"job_id", jobID},
                                         {"status", status},
                                         {"total_items", int(names.size())},
                                         {"completed_items", int(names.size())},
                                         {"failed_items", 0},
                                         {"items", items}})
            .toJson(QJsonDocument::Compact);
    }

    mutable std::mutex mutex_;
    QMap<QString, QStringList> jobs_;
    QStringList tokens_;
};

class AIRoad : public E2ETest {
protected:
    JobService jobs;
};

TEST_F(AIRoad, AnImportIsAnalysedAutomaticallyAndItsTagsAreSearchable) {
    // Signed in, with analysis after import switched on, against the loopback service.
    const QString serviceURL = jobs.service.baseURL();
    environment.factories.accessClient = [serviceURL](const QString&) {
        return std::make_shared<AccessAPIClient>(serviceURL, std::chrono::seconds(5));
    };
    AppSettings settings;
    settings.accessAPIBaseURL = serviceURL;
    settings.aiAnalysis.enabled = true;
    settings.aiAnalysis.analyzeAutomaticallyAfterImport = true;
    settings.accountSession =
        AccountSession{QStringLiteral("ana@example.org"), QStringLiteral("token-e2e"), QDateTime::currentDateTimeUtc().addDays(30)};
    environment.writeSettings(settings);

    const QString photos = QDir(home.path()).filePath(QStringLiteral("Photos"));
    const QStringList names = writePhotoLibrary(photos, 3, false);
    launch();
    // The launch work restored the account and found the service healthy.
    EXPECT_EQ(composition().accessStore()->account().connectionStatus, ConnectionStatus::connected);
    EXPECT_EQ(composition().accessStore()->account().email, QStringLiteral("ana@example.org"));

    importThroughMenu(photos, static_cast<int>(names.size()));

    // Every imported photo went to the service and came back analysed, its tags stored.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const QList<LibraryAsset> assets = visibleAssets();
            return assets.size() == names.size() &&
                   std::all_of(assets.cbegin(), assets.cend(), [](const LibraryAsset& asset) {
                       return asset.aiAnalysisState == AIAnalysisState::analyzed;
                   });
        },
        kWorkTimeoutMs));
    EXPECT_EQ(jobs.submittedFileNames().size(), names.size());
    for (const QString& token : jobs.bearerTokens()) {
        EXPECT_EQ(token, QStringLiteral("Bearer token-e2e"));
    }
    const std::optional<LibraryAsset> harbour = visibleAsset(QStringLiteral("Harbour_100.jpg"));
    ASSERT_TRUE(harbour.has_value());
    const std::optional<LibraryAsset> stored = storedAsset(harbour->id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->aiAnalysisState, AIAnalysisState::analyzed);
    QStringList labels;
    for (const AIAnalysisTag& tag : stored->aiAnalysisTags) {
        labels.append(tag.label);
    }
    EXPECT_TRUE(labels.contains(QStringLiteral("seascape")));
    EXPECT_TRUE(labels.contains(QStringLiteral("harbour100")));

    // The inspector shows the AI tags of the selected photo.
    clickCard(harbour->id);
    ASSERT_TRUE(test::waitUntil([&] { return composition().reviewStore()->selectedAssetID() == harbour->id; }));
    ASSERT_NE(inspector(), nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return inspector()->aiTagsSection()->isVisible(); }));

    // The search finds photos by their AI tags: one by its own, all by the shared one.
    QLineEdit* search = review()->toolbar()->searchField();
    QTest::keyClicks(search, QStringLiteral("harbour100"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return visibleAssets().size() == 1 && visibleAssets().constFirst().id == harbour->id; }, kWorkTimeoutMs));
    search->selectAll();
    QTest::keyClicks(search, QStringLiteral("seascape"));
    ASSERT_TRUE(test::waitUntil([&] { return visibleAssets().size() == names.size(); }, kWorkTimeoutMs));
}

} // namespace
