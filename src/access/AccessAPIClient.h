#pragma once

#include "access/AccessAPIError.h"
#include "access/AccessAPIModels.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

class QThread;

namespace tavrin {

// The client of the remote access service: registration, verification, health, and AI
// analysis of JPEG thumbnails, one image at a time or as a polled batch job.
//
// One instance serves the process. Requests run on the client's own network thread; every
// operation blocks its caller until the answer has been checked and decoded, so callers run
// them from background tasks, any number at once. Failures: AccessAPIError for the service's
// answers, AccessTransportError when no answer came in time, DecodingError for a 2xx body of
// the wrong shape, invalidResponse for an answer body larger than 8 MiB (refused while it
// arrives). The bearer token is sent only to the base URL's origin and never logged; the
// service's texts reach errors and logs cut short, with control characters escaped.
class AccessAPIClient {
public:
    // Fails with invalidBaseURL unless the text is an absolute https URL with a host, or http
    // to a loopback host (127.0.0.0/8, ::1, localhost). A request fails when nothing moves for
    // `timeout`, and in any case once it has run for `deadline` (by default twice `timeout`).
    explicit AccessAPIClient(const QString& baseURLText,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60),
                             std::optional<std::chrono::milliseconds> deadline = std::nullopt);
    ~AccessAPIClient();
    AccessAPIClient(const AccessAPIClient&) = delete;
    AccessAPIClient& operator=(const AccessAPIClient&) = delete;

    const QUrl& baseURL() const { return baseURL_; }

    // GET /health; any 2xx answer is healthy.
    void checkHealth() const;
    // POST /v1/registrations.
    AccessAPIRegistrationResponse registerEmail(const QString& email) const;
    // POST /v1/registrations/verify.
    AccessAPITokenResponse verify(const QString& email, const QString& code) const;
    // POST /v1/ai/analysis with one part named "file".
    AccessAIAnalysisResponse analyzeImage(const QByteArray& imageData, const QString& fileName, const QString& token,
                                          const AccessAIAnalysisOptions& options) const;
    // POST /v1/ai/analysis/jobs with one part named "files" per item, in order.
    AccessAPIPredictJobResponse submitBatchJob(const QList<AccessAIAnalysisJobItem>& items, const QString& token,
                                               const AccessAIAnalysisOptions& options) const;
    // GET /v1/ai/analysis/jobs/<job identifier>; the identifier is one path segment.
    AccessAPIPredictJobResponse fetchBatchJob(const QString& jobID, const QString& token) const;

    // The base URL's scheme, host and port with `path` (already percent-encoded) replacing its
    // path, and the options' query items when given.
    QUrl makeURL(const QString& path, const std::optional<AccessAIAnalysisOptions>& options = std::nullopt) const;
    static QList<std::pair<QString, QString>> analysisQueryItems(const AccessAIAnalysisOptions& options);
    // Passes a 2xx status; maps any other to AccessAPIError and logs it. No status at all is an
    // invalid response.
    static void validate(std::optional<int> status, const QByteArray& body, const QString& operation,
                         const QUrl& url);
    static bool isLoopbackHost(const QString& host);

    // Ends every request in flight at once (its caller fails with a cancelled transport error)
    // and refuses every later one the same way, so that quitting never waits for the service.
    // Any thread; returns without waiting.
    void abortAll();

private:
    struct Answer {
        std::optional<int> status;
        QByteArray body;
    };
    class Transport;

    QByteArray perform(const QByteArray& method, const QUrl& url, const QString& operation,
                       const std::optional<QString>& token, const QByteArray& contentType,
                       const QByteArray& body) const;

    QUrl baseURL_;
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds deadline_;
    QThread* thread_ = nullptr;
    Transport* transport_ = nullptr;
    // Orders "hand a request to the network thread" against abortAll, so that no request
    // starts after the abort has gone out.
    mutable std::mutex abortLock_;
    bool aborted_ = false;
};

} // namespace tavrin
