#pragma once

#include "access/AIAnalysisBatchOutcome.h"
#include "access/AiAnalysisQueueService.h"
#include "access/AuthService.h"
#include "catalog/AccountSession.h"
#include "catalog/LibraryAsset.h"

#include <QObject>
#include <QSet>
#include <QUuid>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

// Which assets are being analysed, and the automatic analysis of new imports. Main thread.
class AIAnalysisStore : public QObject {
    Q_OBJECT
public:
    // Also asked from the queue's thread, before each submission and poll pass: it must be
    // safe to call from any thread (the settings store is).
    using SettingsProvider = std::function<AIAnalysisSettings()>;

    // Tells the queue to drop its work once the user has signed out (also when someone signed in
    // again since) or turned analysis off.
    AIAnalysisStore(AiAnalysisQueueService* aiAnalysisQueueService, std::shared_ptr<AuthService> authService,
                    SettingsProvider aiAnalysisSettingsProvider, QObject* parent = nullptr);

    const std::optional<AIAnalysisResult>& aiAnalysisResult() const { return aiAnalysisResult_; }
    void setAIAnalysisResult(const std::optional<AIAnalysisResult>& result);

    const QSet<QUuid>& aiAnalysisInProgressAssetIDs() const { return aiAnalysisInProgressAssetIDs_; }
    void insertInProgressAssetID(const QUuid& id);
    // One published change for the whole set.
    void removeInProgressAssetIDs(const QSet<QUuid>& ids);

    bool canStartAnalysis(const std::optional<LibraryAsset>& asset) const;

    // Queues the new assets of an import when analysis after import is on and an account is
    // signed in; assets already under analysis or without a local thumbnail are left out.
    void enqueueAutomaticAnalysis(const QList<LibraryAsset>& assets,
                                  AiAnalysisQueueService::OutcomeHandler outcomeHandler);

    static QList<LibraryAsset> filterAssetsWithLocalThumbnail(const QList<LibraryAsset>& assets);

signals:
    void aiAnalysisResultChanged();
    void aiAnalysisInProgressAssetIDsChanged();

private:
    std::optional<AIAnalysisResult> aiAnalysisResult_;
    QSet<QUuid> aiAnalysisInProgressAssetIDs_;
    AiAnalysisQueueService* aiAnalysisQueueService_;
    std::shared_ptr<AuthService> authService_;
    SettingsProvider aiAnalysisSettingsProvider_;
};

// "type=… | domain=… | code=… | localized=…", with the underlying error and its details when
// the error carries one.
QString describeAIAnalysisError(const std::exception_ptr& error);

// One error line on the "AIAnalysis" log: "<operation> failed for <file name>: <description>".
void logAIAnalysisFailure(const std::exception_ptr& error, const LibraryAsset& asset, const QString& operation);

} // namespace tavrin
