#include "access/AccessAPIClient.h"

#include "access/MultipartBody.h"
#include "catalog/AppSettings.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/NumberText.h"
#include "core/PrintableText.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <future>
#include <memory>
#include <stdexcept>

namespace tavrin {

namespace {

QByteArray compactJson(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QJsonObject decodeBody(const QByteArray& body) { return json::parseObject(body); }

// The body as the user sees it in an error: UTF-8 text, or a fixed text when it is not UTF-8.
// Cut short with control characters escaped, so a large or hostile body can neither flood the
// log and the status line nor forge a log line.
QString bodyText(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError()) {
        return QStringLiteral("The server returned an error.");
    }
    return printableExcerpt(text);
}

// One path segment: everything but unreserved characters is percent-encoded, so an identifier
// from the service can never reach another path ("/", "?", "#", or a "." / ".." segment).
QString pathSegment(const QString& text) {
    const bool dotSegment = text == QLatin1String(".") || text == QLatin1String("..");
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArray(), dotSegment ? "." : ""));
}

AccessTransportError cancelledRequestError() {
    return AccessTransportError(QNetworkReply::OperationCanceledError, QStringLiteral("The request was cancelled."));
}

// No answer of the service comes near this; a larger one is refused before it fills memory.
constexpr qint64 kMaximumAnswerBytes = 8 * 1024 * 1024;
// How much of an answer Qt may hold before the client has taken it.
constexpr qint64 kReadAheadBytes = 256 * 1024;

} // namespace

class AccessAPIClient::Transport : public QObject {
public:
    explicit Transport(bool loopback) : loopback_(loopback) {}

    void start(const QNetworkRequest& request, const QByteArray& method, const QByteArray& body,
               std::chrono::milliseconds deadline, const std::shared_ptr<std::promise<Answer>>& promise) {
        if (!manager_) {
            manager_ = new QNetworkAccessManager(this);
            if (loopback_) {
                // A proxy cannot reach this machine's own loopback service.
                manager_->setProxy(QNetworkProxy::NoProxy);
            }
        }
        QNetworkReply* reply = method == "GET" ? manager_->get(request) : manager_->post(request, body);
        // Qt reads no further ahead than this, so a fast answer cannot fill memory before it is
        // counted here; the body is taken out as it arrives and refused once it passes the limit.
        reply->setReadBufferSize(kReadAheadBytes);
        enum class Stop { none, oversized, deadline };
        auto stop = std::make_shared<Stop>(Stop::none);
        auto received = std::make_shared<QByteArray>();
        auto take = [reply, stop, received] {
            if (*stop != Stop::none) {
                return;
            }
            received->append(reply->readAll());
            if (received->size() > kMaximumAnswerBytes) {
                *stop = Stop::oversized;
                received->clear();
                reply->abort();
            }
        };
        QObject::connect(reply, &QNetworkReply::readyRead, this, take);
        // The stall time-out ends a request that stops moving; this ends one that never finishes
        // however slowly it moves.
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply, stop] {
            if (*stop == Stop::none && reply->isRunning()) {
                *stop = Stop::deadline;
                reply->abort();
            }
        });
        timer->start(deadline);
        QObject::connect(reply, &QNetworkReply::finished, this, [reply, promise, stop, received, take, deadline] {
            reply->deleteLater();
            take();
            if (*stop == Stop::oversized) {
                promise->set_exception(std::make_exception_ptr(AccessAPIError::invalidResponse()));
                return;
            }
            if (*stop == Stop::deadline) {
                promise->set_exception(std::make_exception_ptr(AccessTransportError(
                    QNetworkReply::TimeoutError,
                    QStringLiteral("The request did not finish within %1 seconds.").arg(deadline.count() / 1000.0))));
                return;
            }
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            const QNetworkReply::NetworkError error = reply->error();
            const QByteArray answerBody = std::move(*received);
            // The HTTP status decides before Qt's error code, which also reports 401 or 404.
            // A 2xx answer that broke off is a transport failure, never a success.
            if (status.isValid()) {
                const int code = status.toInt();
                if (code >= 200 && code < 300 && error != QNetworkReply::NoError) {
                    promise->set_exception(std::make_exception_ptr(AccessTransportError(error, reply->errorString())));
                } else {
                    promise->set_value(Answer{code, answerBody});
                }
            } else if (error != QNetworkReply::NoError) {
                promise->set_exception(std::make_exception_ptr(AccessTransportError(error, reply->errorString())));
            } else {
                promise->set_value(Answer{std::nullopt, answerBody});
            }
        });
    }

    // Replies are children of the manager until they are deleted after finishing.
    void abortRunning() {
        if (!manager_) {
            return;
        }
        for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
            if (reply->isRunning()) {
                reply->abort();
            }
        }
    }

private:
    bool loopback_;
    QNetworkAccessManager* manager_ = nullptr;
};

bool AccessAPIClient::isLoopbackHost(const QString& host) { return isLoopbackHostName(host); }

AccessAPIClient::AccessAPIClient(const QString& baseURLText, std::chrono::milliseconds timeout,
                                 std::optional<std::chrono::milliseconds> deadline)
    : baseURL_(baseURLText, QUrl::StrictMode), timeout_(timeout), deadline_(deadline ? *deadline : 2 * timeout) {
    // Plain http would expose the bearer token; it is allowed only to this machine (tests). The
    // settings apply the same rule, so a stored address never fails the start.
    if (!isPermittedAccessAPIBaseURL(baseURLText)) {
        throw AccessAPIError::invalidBaseURL();
    }
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("AccessAPIClient"));
    transport_ = new Transport(isLoopbackHost(baseURL_.host()));
    transport_->moveToThread(thread_);
    thread_->start();
}

AccessAPIClient::~AccessAPIClient() {
    Transport* transport = transport_;
    // Requests still in flight end with their replies; their callers see a cancelled request.
    QMetaObject::invokeMethod(transport, [transport] { delete transport; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

void AccessAPIClient::abortAll() {
    const std::lock_guard lock(abortLock_);
    aborted_ = true;
    // Queued behind every request already handed over, so those are aborted too.
    Transport* transport = transport_;
    QMetaObject::invokeMethod(transport, [transport] { transport->abortRunning(); }, Qt::QueuedConnection);
}

QList<std::pair<QString, QString>> AccessAPIClient::analysisQueryItems(const AccessAIAnalysisOptions& options) {
    QList<std::pair<QString, QString>> items;
    if (options.profile) {
        items.append({QStringLiteral("profile"), *options.profile});
    }
    if (!options.tagSets.isEmpty()) {
        items.append({QStringLiteral("tag_sets"), options.tagSets.join(QLatin1Char(','))});
    }
    if (!options.extraTags.isEmpty()) {
        items.append({QStringLiteral("extra_tags"), options.extraTags.join(QLatin1Char(','))});
    }
    items.append({QStringLiteral("limit"), QString::number(options.limit)});
    items.append({QStringLiteral("min_score"), shortestNumberText(options.minScore)});
    if (options.includeCaption) {
        items.append({QStringLiteral("include_caption"), QStringLiteral("true")});
    }
    return items;
}

QUrl AccessAPIClient::makeURL(const QString& path, const std::optional<AccessAIAnalysisOptions>& options) const {
    QUrl url;
    url.setScheme(baseURL_.scheme());
    url.setHost(baseURL_.host());
    url.setPort(baseURL_.port());
    url.setPath(path, QUrl::TolerantMode);
    if (options) {
        QStringList query;
        for (const auto& [name, value] : analysisQueryItems(*options)) {
            query.append(QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value, ",")));
        }
        url.setQuery(query.join(QLatin1Char('&')), QUrl::TolerantMode);
    }
    if (!url.isValid()) {
        throw AccessAPIError::invalidBaseURL();
    }
    return url;
}

void AccessAPIClient::validate(std::optional<int> status, const QByteArray& body, const QString& operation,
                               const QUrl& url) {
    const QByteArray urlText = url.toString(QUrl::FullyEncoded).toUtf8();
    if (!status) {
        qCCritical(lcAccessAPIClient, "%s returned a non-HTTP response for %s", qUtf8Printable(operation),
                   urlText.constData());
        throw AccessAPIError::invalidResponse();
    }
    const int code = *status;
    if (code >= 200 && code <= 299) {
        return;
    }
    const QString text = bodyText(body);
    qCCritical(lcAccessAPIClient, "%s failed for %s with status %ld: %s", qUtf8Printable(operation),
               urlText.constData(), static_cast<long>(code), qUtf8Printable(text));
    switch (code) {
    case 400:
    case 422: throw AccessAPIError::badRequest(text);
    case 401:
    case 403: throw AccessAPIError::unauthorized(text);
    default: throw AccessAPIError::unavailable(QStringLiteral("HTTP %1: %2").arg(code).arg(text));
    }
}

QByteArray AccessAPIClient::perform(const QByteArray& method, const QUrl& url, const QString& operation,
                                    const std::optional<QString>& token, const QByteArray& contentType,
                                    const QByteArray& body) const {
    if (QThread::currentThread() == thread_) {
        throw std::logic_error("AccessAPIClient operations block; they cannot run on the client's own thread");
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(static_cast<int>(timeout_.count()));
    // Redirects stay on the base URL's origin, so the bearer token never reaches another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (token) {
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }
    if (!contentType.isEmpty()) {
        request.setRawHeader("Content-Type", contentType);
    }

    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> future = promise->get_future();
    Transport* transport = transport_;
    {
        const std::lock_guard lock(abortLock_);
        if (aborted_) {
            throw cancelledRequestError();
        }
        QMetaObject::invokeMethod(
            transport,
            [transport, request, method, body, deadline = deadline_, promise] {
                transport->start(request, method, body, deadline, promise);
            },
            Qt::QueuedConnection);
    }
    Answer answer;
    try {
        answer = future.get();
    } catch (const std::future_error&) {
        throw cancelledRequestError();
    }
    validate(answer.status, answer.body, operation, url);
    return answer.body;
}

void AccessAPIClient::checkHealth() const {
    perform("GET", makeURL(QStringLiteral("/health")), QStringLiteral("health check"), std::nullopt, {}, {});
}

AccessAPIRegistrationResponse AccessAPIClient::registerEmail(const QString& email) const {
    const QString path = QStringLiteral("/v1/registrations");
    const QByteArray body = perform("POST", makeURL(path), path, std::nullopt, "application/json",
                                    compactJson(AccessAPIRegistrationRequest{email}.toJson()));
    return AccessAPIRegistrationResponse::fromJson(decodeBody(body));
}

AccessAPITokenResponse AccessAPIClient::verify(const QString& email, const QString& code) const {
    const QString path = QStringLiteral("/v1/registrations/verify");
    const QByteArray body = perform("POST", makeURL(path), path, std::nullopt, "application/json",
                                    compactJson(AccessAPIVerificationRequest{email, code}.toJson()));
    return AccessAPITokenResponse::fromJson(decodeBody(body));
}

AccessAIAnalysisResponse AccessAPIClient::analyzeImage(const QByteArray& imageData, const QString& fileName,
                                                       const QString& token,
                                                       const AccessAIAnalysisOptions& options) const {
    const QUrl url = makeURL(QStringLiteral("/v1/ai/analysis"), options);
    const QString boundary = makeMultipartBoundary();
    const QByteArray multipart = makeMultipartBody(
        boundary, {MultipartPart{QStringLiteral("file"), fileName, QStringLiteral("image/jpeg"), imageData}});
    const QByteArray body = perform("POST", url, QStringLiteral("single analysis"), token,
                                    "multipart/form-data; boundary=" + boundary.toUtf8(), multipart);
    return AccessAIAnalysisResponse::fromJson(decodeBody(body));
}

AccessAPIPredictJobResponse AccessAPIClient::submitBatchJob(const QList<AccessAIAnalysisJobItem>& items,
                                                            const QString& token,
                                                            const AccessAIAnalysisOptions& options) const {
    if (items.isEmpty()) {
        throw AccessAPIError::badRequest(QStringLiteral("The batch job must include at least one image."));
    }
    const QUrl url = makeURL(QStringLiteral("/v1/ai/analysis/jobs"), options);
    QList<MultipartPart> parts;
    parts.reserve(items.size());
    for (const AccessAIAnalysisJobItem& item : items) {
        parts.append(MultipartPart{QStringLiteral("files"), item.fileName, QStringLiteral("image/jpeg"), item.imageData});
    }
    const QString boundary = makeMultipartBoundary();
    const QByteArray body = perform("POST", url, QStringLiteral("submit batch job"), token,
                                    "multipart/form-data; boundary=" + boundary.toUtf8(),
                                    makeMultipartBody(boundary, parts));
    return AccessAPIPredictJobResponse::fromJson(decodeBody(body));
}

AccessAPIPredictJobResponse AccessAPIClient::fetchBatchJob(const QString& jobID, const QString& token) const {
    const QUrl url = makeURL(QStringLiteral("/v1/ai/analysis/jobs/") + pathSegment(jobID));
    const QByteArray body = perform("GET", url, QStringLiteral("fetch batch job"), token, {}, {});
    return AccessAPIPredictJobResponse::fromJson(decodeBody(body));
}

} // namespace tavrin
