#include "access/AIAnalysisService.h"

#include "access/AccessAPIClient.h"
#include "core/Async.h"
#include "core/Error.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace tavrin {

std::optional<QString> aiAnalysisImagePath(const LibraryAsset& asset) {
    return asset.thumbnailPath ? asset.thumbnailPath : asset.previewPath;
}

bool hasLocalAIAnalysisImage(const LibraryAsset& asset) {
    const std::optional<QString> path = aiAnalysisImagePath(asset);
    return path && !path->isEmpty() && QFileInfo(*path).isFile();
}

QByteArray readAIAnalysisImage(const QString& path) {
    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError::fromErrno(QStringLiteral("read"), path, errno != 0 ? errno : EIO);
    }
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FileSystemError(EIO, QStringLiteral("read %1: %2").arg(path, file.errorString()));
    }
    return data;
}

AccessAIAnalysisOptions aiAnalysisOptions(const AIAnalysisSettings& settings) {
    AccessAIAnalysisOptions options;
    options.profile = kDefaultAIAnalysisProfile;
    options.limit = settings.maximumTagsPerImage;
    options.minScore = settings.minimumConfidence;
    options.includeCaption = true;
    return options;
}

AIAnalysisResult aiAnalysisResultFromResponse(const AccessAIAnalysisResponse& response) {
    AIAnalysisResult result;
    result.tags.reserve(response.tags.size());
    for (const AccessAIAnalysisTag& tag : response.tags) {
        result.tags.append(AIAnalysisTag{tag.label, tag.score});
    }
    result.captionText = response.caption;
    result.profile = response.meta.profile;
    result.tagSets = response.meta.tagSets;
    result.extraTags = response.meta.extraTags;
    result.limit = response.meta.limit;
    result.minimumConfidence = response.meta.minScore;
    return result;
}

QThreadPool& aiAnalysisRequestPool() {
    // Never destroyed, so that the end of the process does not wait for a request in flight.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        // Dispatch, flush and polling have one request each at most; one more for the user's own.
        p->setMaxThreadCount(4);
        p->setObjectName(QStringLiteral("AIAnalysisRequests"));
        return p;
    }();
    return *pool;
}

AIAnalysisService::AIAnalysisService(std::shared_ptr<const AccessAPIClient> client, QThreadPool* requestPool)
    : client_(std::move(client)), requestPool_(requestPool != nullptr ? requestPool : &aiAnalysisRequestPool()) {}

QByteArray AIAnalysisService::loadThumbnailData(const LibraryAsset& asset) {
    const std::optional<QString> path = aiAnalysisImagePath(asset);
    if (!path) {
        throw Error(kAppErrorDomain, 2, kNoLocalThumbnailText);
    }
    if (!QFileInfo(*path).isFile()) {
        throw Error(kAppErrorDomain, 2, kMissingLocalThumbnailText);
    }
    return readAIAnalysisImage(*path);
}

QFuture<AIAnalysisResult> AIAnalysisService::analyze(const LibraryAsset& asset, const AIAnalysisSettings& settings,
                                                     const QString& token) {
    // The client blocks until the answer is in, so the whole analysis runs on the requests'
    // pool, never on an image worker's thread; a failure to load the image ends it before
    // anything is sent.
    return async::run(*requestPool_, [client = client_, asset, settings, token]() {
        const QByteArray data = loadThumbnailData(asset);
        return aiAnalysisResultFromResponse(client->analyzeImage(data, asset.fileName, token, aiAnalysisOptions(settings)));
    });
}

} // namespace tavrin
