#pragma once

#include "access/AccessAPIModels.h"
#include "catalog/AppSettings.h"
#include "catalog/LibraryAsset.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

class QThreadPool;

namespace tavrin {

class AccessAPIClient;

inline const QString kDefaultAIAnalysisProfile = QStringLiteral("default");
inline const QString kNoLocalThumbnailText = QStringLiteral("The asset has no local thumbnail for AI analysis.");
inline const QString kMissingLocalThumbnailText = QStringLiteral("The local thumbnail is missing. Regenerate it first.");

// The cached image AI analysis sends for an asset: the thumbnail, or the preview when the asset
// has no thumbnail path. A present path is used even when no file exists there.
std::optional<QString> aiAnalysisImagePath(const LibraryAsset& asset);

// Whether the asset's analysis image path names an existing file.
bool hasLocalAIAnalysisImage(const LibraryAsset& asset);

// The whole file; a read failure is a FileSystemError.
QByteArray readAIAnalysisImage(const QString& path);

// The query every analysis sends: the default profile, the settings' limit and minimum score,
// and a caption.
AccessAIAnalysisOptions aiAnalysisOptions(const AIAnalysisSettings& settings);

// What the service reports it applied, with its tags in the order received.
AIAnalysisResult aiAnalysisResultFromResponse(const AccessAIAnalysisResponse& response);

// The small pool on which AI analysis requests wait for the service: the analysis queue's
// submissions and polls, and the one-image analysis. A request blocks its thread until the
// answer or the client's deadline, so it must never hold one of the image worker's threads.
QThreadPool& aiAnalysisRequestPool();

// One-image analysis on demand; the caller checks the account and the settings.
class AIAnalysisServicing {
public:
    virtual ~AIAnalysisServicing() = default;
    // Never runs on the calling thread's event loop; the future carries the result or the error.
    virtual QFuture<AIAnalysisResult> analyze(const LibraryAsset& asset, const AIAnalysisSettings& settings,
                                              const QString& token) = 0;
};

class AIAnalysisService final : public AIAnalysisServicing {
public:
    // The request waits on `requestPool`, by default the pool the analysis queue uses
    // (aiAnalysisRequestPool).
    explicit AIAnalysisService(std::shared_ptr<const AccessAPIClient> client, QThreadPool* requestPool = nullptr);

    QFuture<AIAnalysisResult> analyze(const LibraryAsset& asset, const AIAnalysisSettings& settings,
                                      const QString& token) override;

    // Throws an error of domain "TavrinApp", code 2, when the asset has no image path or no file
    // exists at it.
    static QByteArray loadThumbnailData(const LibraryAsset& asset);

private:
    std::shared_ptr<const AccessAPIClient> client_;
    QThreadPool* requestPool_;
};

} // namespace tavrin
