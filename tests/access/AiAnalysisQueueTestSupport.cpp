#include "AiAnalysisQueueTestSupport.h"

#include "core/Identifiers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tavrin::test {

FakeJobService::FakeJobService()
    : client_(std::make_shared<const AccessAPIClient>(service_.baseURL())) {
    service_.setHandler([this](const LoopbackTestService::Request& request) { return handle(request); });
}

void FakeJobService::setMaxAcceptedParts(int count) {
    std::lock_guard lock(mutex_);
    maxAcceptedParts_ = count;
}

void FakeJobService::setJobBody(JobBody body) {
    std::lock_guard lock(mutex_);
    jobBody_ = std::move(body);
}

void FakeJobService::setFetchFailure(int status, const QByteArray& body) {
    std::lock_guard lock(mutex_);
    fetchFailure_ = std::make_pair(status, body);
}

QList<QStringList> FakeJobService::submissions() const {
    std::lock_guard lock(mutex_);
    return submissions_;
}

QList<qsizetype> FakeJobService::submissionSizes() const {
    QList<qsizetype> sizes;
    for (const QStringList& names : submissions()) {
        sizes.append(names.size());
    }
    return sizes;
}

QStringList FakeJobService::singleAnalyses() const {
    std::lock_guard lock(mutex_);
    return singleAnalyses_;
}

int FakeJobService::fetchCount() const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (int n : fetches_) {
        count += n;
    }
    return count;
}

QByteArray FakeJobService::job(const QString& jobID, const QString& status, const QStringList& finishedFileNames) {
    QJsonArray items;
    for (const QString& name : finishedFileNames) {
        items.append(QJsonObject{{"file_name", name},
                                 {"status", "done"},
                                 {"tags", QJsonArray{QJsonObject{{"label", "tag-" + name}, {"score", 0.9}}}}});
    }
    return QJsonDocument(QJsonObject{{"job_id", jobID},
                                     {"status", status},
                                     {"total_items", int(finishedFileNames.size())},
                                     {"completed_items", int(finishedFileNames.size())},
                                     {"failed_items", 0},
                                     {"items", items}})
        .toJson(QJsonDocument::Compact);
}

LoopbackTestService::Reply FakeJobService::handle(const LoopbackTestService::Request& request) {
    static const QRegularExpression fileName(QStringLiteral("filename=\"([^\"]*)\""));
    static const QByteArray jobsPath = "/v1/ai/analysis/jobs";
    std::lock_guard lock(mutex_);
    LoopbackTestService::Reply reply;
    if (request.method == "POST" && request.target.startsWith(jobsPath + "?")) {
        QStringList names;
        auto matches = fileName.globalMatch(QString::fromUtf8(request.body));
        while (matches.hasNext()) {
            names.append(matches.next().captured(1));
        }
        submissions_.append(names);
        if (names.size() > maxAcceptedParts_) {
            reply.status = 413;
            reply.body = "Payload Too Large";
            return reply;
        }
        const QString jobID = QStringLiteral("job-%1").arg(jobs_.size() + 1);
        jobs_.insert(jobID, names);
        reply.body = job(jobID, QStringLiteral("queued"), {});
        return reply;
    }
    static const QByteArray singlePath = "/v1/ai/analysis";
    if (request.method == "POST" && request.target.startsWith(singlePath + "?")) {
        // One image: tagged "single-<its file name>" at once.
        const QRegularExpressionMatch match = fileName.match(QString::fromUtf8(request.body));
        const QString name = match.hasMatch() ? match.captured(1) : QString();
        singleAnalyses_.append(name);
        const QJsonObject meta{{"tag_sets", QJsonArray{}}, {"extra_tags", QJsonArray{}}, {"limit", 10}, {"min_score", 0.1}};
        reply.body = QJsonDocument(QJsonObject{{"tags", QJsonArray{QJsonObject{{"label", "single-" + name}, {"score", 0.8}}}},
                                               {"meta", meta}})
                         .toJson(QJsonDocument::Compact);
        return reply;
    }
    if (request.method == "GET" && request.target.startsWith(jobsPath + "/")) {
        const QString jobID = QString::fromUtf8(request.target.mid(jobsPath.size() + 1));
        const int count = ++fetches_[jobID];
        if (fetchFailure_) {
            reply.status = fetchFailure_->first;
            reply.body = fetchFailure_->second;
        } else {
            const QStringList names = jobs_.value(jobID);
            reply.body = jobBody_ ? jobBody_(jobID, names, count) : job(jobID, QStringLiteral("done"), names);
        }
        return reply;
    }
    reply.status = 404;
    reply.body = "not found";
    return reply;
}

AiAnalysisQueueService::OutcomeHandler OutcomeRecorder::handler() {
    return [this](const AIAnalysisBatchOutcome& outcome) {
        std::lock_guard lock(mutex_);
        outcomes_.append(outcome);
        return QtFuture::makeReadyFuture();
    };
}

QList<AIAnalysisBatchOutcome> OutcomeRecorder::outcomes() const {
    std::lock_guard lock(mutex_);
    return outcomes_;
}

AIAnalysisBatchOutcome OutcomeRecorder::merged() const {
    AIAnalysisBatchOutcome all;
    for (const AIAnalysisBatchOutcome& outcome : outcomes()) {
        for (auto it = outcome.resultsByAssetID.cbegin(); it != outcome.resultsByAssetID.cend(); ++it) {
            all.failuresByAssetID.remove(it.key());
            all.resultsByAssetID.insert(it.key(), it.value());
        }
        for (auto it = outcome.failuresByAssetID.cbegin(); it != outcome.failuresByAssetID.cend(); ++it) {
            all.resultsByAssetID.remove(it.key());
            all.failuresByAssetID.insert(it.key(), it.value());
        }
    }
    return all;
}

qsizetype OutcomeRecorder::settledCount() const {
    const AIAnalysisBatchOutcome all = merged();
    return all.resultsByAssetID.size() + all.failuresByAssetID.size();
}

namespace {

struct CategoryLogState {
    std::mutex mutex;
    QByteArray category;
    QStringList messages;
    QtMessageHandler previous = nullptr;
};

CategoryLogState& categoryLogState() {
    static CategoryLogState state;
    return state;
}

void categoryLogHandler(QtMsgType, const QMessageLogContext& context, const QString& message) {
    CategoryLogState& state = categoryLogState();
    std::lock_guard lock(state.mutex);
    if (context.category && state.category == context.category) {
        state.messages.append(message);
    }
}

} // namespace

CategoryLog::CategoryLog(const char* category) {
    CategoryLogState& state = categoryLogState();
    std::lock_guard lock(state.mutex);
    state.category = category;
    state.messages.clear();
    state.previous = qInstallMessageHandler(&categoryLogHandler);
}

CategoryLog::~CategoryLog() { qInstallMessageHandler(categoryLogState().previous); }

QStringList CategoryLog::messages() const {
    CategoryLogState& state = categoryLogState();
    std::lock_guard lock(state.mutex);
    return state.messages;
}

AiAnalysisQueueService::Intervals fastIntervals() {
    return AiAnalysisQueueService::Intervals{std::chrono::milliseconds(15), std::chrono::milliseconds(5)};
}

LibraryAsset assetWithThumbnail(const QString& folder, const QString& fileName) {
    LibraryAsset asset;
    asset.id = makeUuid();
    asset.fileName = fileName;
    asset.filePath = folder + QLatin1Char('/') + fileName;
    asset.thumbnailPath = folder + QLatin1Char('/') + uuidText(asset.id) + QStringLiteral("-thumbnail.jpg");
    QFile file(*asset.thumbnailPath);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("JPEG:" + fileName.toUtf8());
    }
    return asset;
}

AIAnalysisSettings automaticAnalysisSettings() {
    AIAnalysisSettings settings;
    settings.enabled = true;
    settings.analyzeAutomaticallyAfterImport = true;
    return settings;
}

} // namespace tavrin::test
