/*
 * Tracks which assets have an AI analysis running and keeps the latest analysis result. It queues
 * newly imported assets for automatic analysis and formats analysis errors for the log. The
 * constructor gives the queue service a token provider built from the auth service and the
 * settings provider, so the queue can ask for a token without the store. enqueueAutomaticAnalysis
 * marks each queued asset in the in-progress set before handing the batch to the queue. It unmarks
 * them here only when no session exists; any other unmarking goes through
 * removeInProgressAssetIDs. describeAIAnalysisError rethrows an exception_ptr to read its dynamic
 * type, its domain and code, and one nested cause.
 */
#include "library/AIAnalysisStore.h"

#include "access/AIAnalysisService.h"
#include "core/Error.h"
#include "core/Logging.h"
#include "core/PrintableText.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace tavrin {

AIAnalysisStore::AIAnalysisStore(AiAnalysisQueueService* aiAnalysisQueueService,
                                 std::shared_ptr<AuthService> authService, SettingsProvider aiAnalysisSettingsProvider,
                                 QObject* parent)
    : QObject(parent), aiAnalysisQueueService_(aiAnalysisQueueService), authService_(std::move(authService)),
      aiAnalysisSettingsProvider_(std::move(aiAnalysisSettingsProvider)) {
    // Without a queue service no provider is installed. The in-progress set and the result still
    // work.
    if (aiAnalysisQueueService_) {
        // The lambda captures copies of the shared_ptr and the provider, not this, so it does not
        // depend on the store's lifetime.
        aiAnalysisQueueService_->setCurrentTokenProvider(
            [authService = authService_, settingsProvider = aiAnalysisSettingsProvider_]() -> std::optional<QString> {
                // The settings are read on every call, so turning analysis off takes effect at the
                // next request without reinstalling the provider.
                if (!settingsProvider().enabled) {
                    return std::nullopt;
                }
                const std::optional<AccountSession> session = authService->currentSession();
                return session ? std::optional<QString>(session->token) : std::nullopt;
            });
    }
}

void AIAnalysisStore::setAIAnalysisResult(const std::optional<AIAnalysisResult>& result) {
    aiAnalysisResult_ = result;
    emit aiAnalysisResultChanged();
}

void AIAnalysisStore::insertInProgressAssetID(const QUuid& id) {
    aiAnalysisInProgressAssetIDs_.insert(id);
    emit aiAnalysisInProgressAssetIDsChanged();
}

void AIAnalysisStore::removeInProgressAssetIDs(const QSet<QUuid>& ids) {
    aiAnalysisInProgressAssetIDs_.subtract(ids);
    emit aiAnalysisInProgressAssetIDsChanged();
}

// False when there is no asset, and false for an asset already in the in-progress set.
bool AIAnalysisStore::canStartAnalysis(const std::optional<LibraryAsset>& asset) const {
    return asset && !aiAnalysisInProgressAssetIDs_.contains(asset->id);
}

QList<LibraryAsset> AIAnalysisStore::filterAssetsWithLocalThumbnail(const QList<LibraryAsset>& assets) {
    QList<LibraryAsset> kept;
    for (const LibraryAsset& asset : assets) {
        // An asset without a local image is dropped and logged on its own critical line. The file
        // name goes through printableExcerpt before it reaches the log.
        if (hasLocalAIAnalysisImage(asset)) {
            kept.append(asset);
        } else {
            qCCritical(lcImportedAIAnalysis).noquote()
                << QStringLiteral("The asset %1 has no local thumbnail for AI analysis.").arg(printableExcerpt(asset.fileName));
        }
    }
    return kept;
}

void AIAnalysisStore::enqueueAutomaticAnalysis(const QList<LibraryAsset>& assets,
                                               AiAnalysisQueueService::OutcomeHandler outcomeHandler) {
    const AIAnalysisSettings settings = aiAnalysisSettingsProvider_();
    if (!settings.enabled || !settings.analyzeAutomaticallyAfterImport) {
        return;
    }
    QList<LibraryAsset> candidates;
    for (const LibraryAsset& asset : assets) {
        // Skips assets this store already marks, and those whose catalogued state is inProgress
        // even if this store never marked them.
        if (!aiAnalysisInProgressAssetIDs_.contains(asset.id) && asset.aiAnalysisState != AIAnalysisState::inProgress) {
            candidates.append(asset);
        }
    }
    const QList<LibraryAsset> queued = filterAssetsWithLocalThumbnail(candidates);
    if (queued.isEmpty()) {
        return;
    }
    // The ids are gathered separately so the whole batch can be unmarked in one published change
    // if no session turns out to exist.
    QSet<QUuid> marked;
    for (const LibraryAsset& asset : queued) {
        marked.insert(asset.id);
        // Each insert emits its own change, so queuing N assets publishes N changes.
        insertInProgressAssetID(asset.id);
    }
    // The session is read after marking. Without one, the marks are undone and nothing reaches the
    // queue.
    const std::optional<AccountSession> session = authService_->currentSession();
    if (!session) {
        removeInProgressAssetIDs(marked);
        return;
    }
    // The queue gets the settings snapshot read at the start of this call, together with the
    // current token.
    aiAnalysisQueueService_->enqueue(queued, settings, session->token, std::move(outcomeHandler));
}

namespace {

// Demangles with the Itanium ABI helper. When the status is not 0 or the result is null, the
// mangled name is used. std::free on a null pointer does nothing, so the single free covers both
// paths.
QString typeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    QString name = status == 0 && demangled ? QString::fromLatin1(demangled) : QString::fromLatin1(type.name());
    std::free(demangled);
    return name;
}

// What one exception says about itself. underlying holds its nested cause when the exception
// carries one.
struct ErrorFacts {
    QString type;
    QString domain;
    int code = 0;
    QString description;
    std::exception_ptr underlying;
};

ErrorFacts errorFacts(const std::exception_ptr& error) {
    ErrorFacts facts;
    // The description is taken before rethrowing, so it does not depend on which catch runs.
    facts.description = describeException(error);
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        facts.type = typeName(typeid(e));
        // Only the app's Error type has a domain and a code. Any other std::exception uses its
        // type name as the domain and keeps code 0.
        if (const auto* appError = dynamic_cast<const Error*>(&e)) {
            facts.domain = appError->domain();
            facts.code = appError->code();
        } else {
            facts.domain = facts.type;
        }
        // Exceptions thrown with std::throw_with_nested also derive from nested_exception. The
        // cause kept here is described by describeAIAnalysisError.
        if (const auto* nested = dynamic_cast<const std::nested_exception*>(&e)) {
            facts.underlying = nested->nested_ptr();
        }
    } catch (...) {
        facts.type = QStringLiteral("unknown");
        facts.domain = facts.type;
    }
    return facts;
}

} // namespace

QString describeAIAnalysisError(const std::exception_ptr& error) {
    const ErrorFacts facts = errorFacts(error);
    QStringList parts{QStringLiteral("type=") + facts.type, QStringLiteral("domain=") + facts.domain,
                      QStringLiteral("code=") + QString::number(facts.code),
                      QStringLiteral("localized=") + facts.description};
    // Only one level is reported: the underlying error's own cause is not followed.
    if (facts.underlying) {
        const ErrorFacts underlying = errorFacts(facts.underlying);
        // For example, a nested Error with domain "net" and code 5 adds "underlying=net#5: <its
        // description>".
        parts << QStringLiteral("underlying=%1#%2: %3")
                     .arg(underlying.domain)
                     .arg(underlying.code)
                     .arg(underlying.description);
        parts << QStringLiteral("userInfo={underlyingError=%1: %2}").arg(underlying.type, underlying.description);
    }
    return parts.join(QStringLiteral(" | "));
}

void logAIAnalysisFailure(const std::exception_ptr& error, const LibraryAsset& asset, const QString& operation) {
    // The file name and the description both pass through printableExcerpt. The description is
    // given a limit of 1000.
    qCCritical(lcAIAnalysis).noquote()
        << QStringLiteral("%1 failed for %2: %3")
               .arg(operation, printableExcerpt(asset.fileName), printableExcerpt(describeAIAnalysisError(error), 1000));
}

} // namespace tavrin

#include "moc_AIAnalysisStore.cpp"
