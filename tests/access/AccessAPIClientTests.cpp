#include "LoopbackTestService.h"
#include "access/AccessAPIClient.h"
#include "access/MultipartBody.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <mutex>

using namespace tavrin;
using tavrin::test::LoopbackTestService;

namespace {

template <typename Call>
AccessAPIError expectAccessError(Call call) {
    try {
        call();
    } catch (const AccessAPIError& error) {
        return error;
    }
    ADD_FAILURE() << "no AccessAPIError";
    return AccessAPIError::invalidResponse();
}

// Collects the messages of the client's log category while alive.
class LogCapture {
public:
    LogCapture() {
        std::lock_guard lock(mutex());
        lines().clear();
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    QStringList captured() const {
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static QStringList& lines() {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext& context, const QString& message) {
        std::lock_guard lock(mutex());
        lines().append(QString::fromUtf8(context.category) + ": " + message);
    }
    QtMessageHandler previous_ = nullptr;
};

const QByteArray kMeta = R"({"profile":"default","tag_sets":[],"extra_tags":[],"limit":10,"min_score":0.25})";
const QByteArray kJob = R"({"job_id":"job-1","status":"queued","total_items":2,"completed_items":0,"failed_items":0,"items":[]})";

} // namespace

TEST(AccessAPIClientTest, BaseURLMustBeHTTPSOrLoopback) {
    for (const char* bad : {"", "not a url", "http://example.org/v1/", "ftp://example.org/", "https:///v1/",
                            "http://10.0.0.1/", "http://localhost.example.org/"}) {
        SCOPED_TRACE(bad);
        const AccessAPIError error = expectAccessError([&] { AccessAPIClient client(QString::fromLatin1(bad)); });
        EXPECT_EQ(error.kind(), AccessAPIError::Kind::invalidBaseURL);
        EXPECT_EQ(error.description(), "The access API base URL is invalid.");
    }
    for (const char* good : {"https://example.org/api/v1/", "http://127.0.0.1:9/", "http://127.8.0.1/",
                             "http://[::1]:8080/v1/", "http://LOCALHOST:1/"}) {
        SCOPED_TRACE(good);
        EXPECT_NO_THROW(AccessAPIClient client(QString::fromLatin1(good)));
    }
}

TEST(AccessAPIClientTest, RequestURLsAndQueryItems) {
    const AccessAPIClient client("https://example.org:8443/api/v1/?x=1");
    EXPECT_EQ(client.makeURL("/health").toString(), "https://example.org:8443/health");

    AccessAIAnalysisOptions options;
    options.profile = "default";
    options.tagSets = {"people", "animals"};
    options.limit = 10;
    options.minScore = 0.25;
    EXPECT_EQ(client.makeURL("/v1/ai/analysis", options).toString(QUrl::FullyEncoded),
              "https://example.org:8443/v1/ai/analysis?profile=default&tag_sets=people,animals&limit=10&min_score=0.25");

    options = AccessAIAnalysisOptions{};
    options.profile = "";
    options.extraTags = {"a&b", "c+d"};
    options.includeCaption = true;
    EXPECT_EQ(client.makeURL("/v1/ai/analysis", options).query(QUrl::FullyEncoded),
              "profile=&extra_tags=a%26b,c%2Bd&limit=10&min_score=0.25&include_caption=true");

    const std::pair<double, const char*> scores[] = {{0.25, "0.25"}, {1, "1.0"}, {0, "0.0"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}};
    for (const auto& [score, text] : scores) {
        options.minScore = score;
        EXPECT_EQ(AccessAPIClient::analysisQueryItems(options).value(3).second, text);
    }
}

TEST(AccessAPIClientTest, HealthCheckGoesToTheRootOfTheSameOrigin) {
    LoopbackTestService service;
    const AccessAPIClient client(service.baseURL("/api/v1/"));
    service.reply(204, "");
    EXPECT_NO_THROW(client.checkHealth());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/health");
    EXPECT_FALSE(requests[0].headers.contains("authorization"));
    EXPECT_EQ(requests[0].headers.value("host"), "127.0.0.1:" + QByteArray::number(service.port()));
}

TEST(AccessAPIClientTest, StatusMapping) {
    LoopbackTestService service;
    const AccessAPIClient client(service.baseURL());
    struct Case {
        int status;
        QByteArray body;
        AccessAPIError::Kind kind;
        QString text;
    };
    const Case cases[] = {
        {404, "no such thing", AccessAPIError::Kind::unavailable, "HTTP 404: no such thing"},
        {401, "", AccessAPIError::Kind::unauthorized, ""},
        {403, "forbidden", AccessAPIError::Kind::unauthorized, "forbidden"},
        {500, QByteArray("\xff\xfe\x80", 3), AccessAPIError::Kind::unavailable, "HTTP 500: The server returned an error."},
        {422, R"({"detail":"bad code"})", AccessAPIError::Kind::badRequest, R"({"detail":"bad code"})"},
        {413, "too large", AccessAPIError::Kind::unavailable, "HTTP 413: too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        service.reply(c.status, c.body);
        const AccessAPIError error = expectAccessError([&] { client.verify("a@b.c", "123456"); });
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.description(), c.text);
    }
    const AccessAPIError invalid =
        expectAccessError([] { AccessAPIClient::validate(std::nullopt, {}, "health check", QUrl("https://x/health")); });
    EXPECT_EQ(invalid.description(), "The access API returned an invalid response.");
}

TEST(AccessAPIClientTest, RegistrationAndVerificationSpeakJSON) {
    LoopbackTestService service;
    const AccessAPIClient client(service.baseURL());
    service.reply(200, R"({"registration_id":"r1","status":"sent","expires_at":"2026-05-01T12:00:00Z","extra":1})");
    const AccessAPIRegistrationResponse registration = client.registerEmail("me@example.org");
    EXPECT_EQ(registration.registrationID, "r1");
    EXPECT_EQ(registration.expiresAt, QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC));

    service.reply(200, R"({"token":"tok","expires_at":"2026-06-01T00:00:00Z"})");
    EXPECT_EQ(client.verify("me@example.org", "123456").token, "tok");

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/registrations");
    EXPECT_EQ(requests[0].headers.value("content-type"), "application/json");
    EXPECT_EQ(requests[0].body, R"({"email":"me@example.org"})");
    EXPECT_EQ(requests[1].target, "/v1/registrations/verify");
    EXPECT_EQ(requests[1].body, R"({"code":"123456","email":"me@example.org"})");
    EXPECT_FALSE(requests[1].headers.contains("authorization"));

    // A 2xx body of the wrong shape is a decoding failure, not a success.
    service.reply(200, R"({"token":"tok"})");
    EXPECT_THROW(client.verify("me@example.org", "123456"), DecodingError);
}

TEST(AccessAPIClientTest, SingleAnalysisSendsOneExactMultipartPart) {
    LoopbackTestService service;
    const AccessAPIClient client(service.baseURL());
    service.reply(200, R"({"tags":[{"label":"cat","score":0.9}],"caption":"A cat","meta":)" + kMeta + "}");
    AccessAIAnalysisOptions options;
    options.profile = "default";
    options.includeCaption = true;
    const AccessAIAnalysisResponse response = client.analyzeImage("JPEGDATA", "IMG_0042.jpg", "tok-1", options);
    EXPECT_EQ(response.caption, QString("A cat"));

    const auto request = service.requests().value(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/ai/analysis?profile=default&limit=10&min_score=0.25&include_caption=true");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer tok-1");
    const QByteArray contentType = request.headers.value("content-type");
    const QRegularExpression shape(
        "^multipart/form-data; boundary=(Boundary-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$");
    const auto match = shape.match(QString::fromLatin1(contentType));
    ASSERT_TRUE(match.hasMatch()) << contentType.constData();
    const QByteArray boundary = match.captured(1).toLatin1();
    EXPECT_EQ(request.body, "--" + boundary +
                                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"IMG_0042.jpg\"\r\n"
                                "Content-Type: image/jpeg\r\n\r\nJPEGDATA\r\n--" +
                                boundary + "--\r\n");
}

TEST(AccessAPIClientTest, BatchJobsSubmitPartsInOrderAndEscapeFileNames) {
    LoopbackTestService service;
    const AccessAPIClient client(service.baseURL());
    const AccessAPIError empty = expectAccessError([&] { client.submitBatchJob({}, "tok", {}); });
    EXPECT_EQ(empty.kind(), AccessAPIError::Kind::badRequest);
    EXPECT_EQ(empty.description(), "The batch job must include at least one image.");
    EXPECT_TRUE(service.requests().isEmpty());

    service.reply(200, kJob);
    const auto job = client.submitBatchJob(
        {{"a.jpg", "first-image"}, {"evil\".jpg\r\nContent-Type: text/html", "second-image"}}, "tok", AccessAIAnalysisOptions{});
    EXPECT_EQ(job.jobID, "job-1");
    const QByteArray body = service.requests().value(0).body;
    EXPECT_EQ(body.count("Content-Disposition: form-data; name=\"files\""), 2);
    // Image data that cannot occur in the random hexadecimal boundary.
    EXPECT_LT(body.indexOf("filename=\"a.jpg\""), body.indexOf("first-image"));
    EXPECT_LT(body.indexOf("first-image"), body.indexOf("second-image"));
    EXPECT_TRUE(body.contains("filename=\"evil%22.jpg%0D%0AContent-Type: text/html\"\r\n"));
    EXPECT_EQ(body.count("Content-Type:"), 2 + 1); // two part headers, plus the escaped text inside a name

    service.clear();
    client.fetchBatchJob("../registrations/x?y", "tok");
    EXPECT_EQ(service.requests().value(0).target, "/v1/ai/analysis/jobs/..%2Fregistrations%2Fx%3Fy");
    EXPECT_EQ(service.requests().value(0).method, "GET");
    EXPECT_EQ(service.requests().value(0).headers.value("authorization"), "Bearer tok");
}

TEST(AccessAPIClientTest, TokenNeverFollowsARedirectToAnotherOrigin) {
    LoopbackTestService service;
    LoopbackTestService elsewhere;
    const AccessAPIClient client(service.baseURL());
    service.reply(302, "", {{"Location", elsewhere.baseURL("/steal").toUtf8()}});
    const AccessAPIError refused = expectAccessError([&] { client.fetchBatchJob("job-1", "secret-token"); });
    EXPECT_EQ(refused.description(), "HTTP 302: ");
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    // A redirect within the same origin is followed.
    service.setHandler([](const LoopbackTestService::Request& request) {
        LoopbackTestService::Reply reply;
        if (request.target.endsWith("/old")) {
            reply.status = 307;
            reply.body = "";
            reply.headers = {{"Location", "/v1/ai/analysis/jobs/new"}};
        } else {
            reply.body = kJob;
        }
        return reply;
    });
    EXPECT_EQ(client.fetchBatchJob("old", "secret-token").jobID, "job-1");
}

TEST(AccessAPIClientTest, TransportFailuresAreNotServiceErrors) {
    const AccessAPIClient client(QStringLiteral("http://127.0.0.1:%1/v1/").arg(test::closedLoopbackPort()));
    EXPECT_THROW(client.checkHealth(), AccessTransportError);

    LoopbackTestService service;
    service.setHandler([](const LoopbackTestService::Request&) {
        LoopbackTestService::Reply reply;
        reply.raw = "this is not HTTP\r\n\r\n";
        return reply;
    });
    const AccessAPIClient garbled(service.baseURL());
    EXPECT_THROW(garbled.checkHealth(), AccessTransportError);
}

TEST(AccessAPIClientTest, OversizedAnswersAreRefused) {
    LoopbackTestService service;
    const AccessAPIClient client(service.baseURL());
    const QByteArray huge(9 * 1024 * 1024, 'x');
    for (const int status : {200, 500}) {
        SCOPED_TRACE(status);
        service.reply(status, huge);
        EXPECT_EQ(expectAccessError([&] { client.fetchBatchJob("job-1", "tok"); }).kind(),
                  AccessAPIError::Kind::invalidResponse);
    }
    // The client still works afterwards.
    service.reply(200, kJob);
    EXPECT_EQ(client.fetchBatchJob("job-1", "tok").jobID, "job-1");
}

TEST(AccessAPIClientTest, AFastEndlessAnswerIsCutOffWhileItArrives) {
    LoopbackTestService service;
    const AccessAPIClient client(service.baseURL());
    service.setHandler([](const LoopbackTestService::Request&) {
        LoopbackTestService::Reply reply;
        reply.chunkedBodyBytes = qint64(4) << 30;
        return reply;
    });
    EXPECT_EQ(expectAccessError([&] { client.fetchBatchJob("job-1", "tok"); }).kind(),
              AccessAPIError::Kind::invalidResponse);
    // The client took little more than the limit: nothing beyond it piled up in memory.
    EXPECT_LT(service.streamedBytes(), qint64(32) << 20);
}

TEST(AccessAPIClientTest, AnAnswerThatNeverStallsStillEndsAtTheDeadline) {
    LoopbackTestService service;
    // Each byte comes well within the stall time-out; the whole answer would take 30 s.
    const AccessAPIClient client(service.baseURL(), std::chrono::milliseconds(800), std::chrono::milliseconds(1000));
    service.setHandler([](const LoopbackTestService::Request&) {
        LoopbackTestService::Reply reply;
        reply.body = QByteArray(300, ' ');
        reply.dripInterval = std::chrono::milliseconds(100);
        return reply;
    });
    EXPECT_THROW(client.checkHealth(), AccessTransportError);
    EXPECT_LT(service.streamedBytes(), 300);
}

TEST(AccessAPIClientTest, FailuresAreLoggedWithoutTheToken) {
    LoopbackTestService service;
    const AccessAPIClient client(service.baseURL());
    service.reply(401, "token expired");
    LogCapture capture;
    EXPECT_THROW(client.fetchBatchJob("job-1", "secret-token"), AccessAPIError);
    const QStringList lines = capture.captured();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("app.tavrin.AccessAPIClient: fetch batch job failed for "
                                       "http://127.0.0.1:%1/v1/ai/analysis/jobs/job-1 with status 401: token expired")
                            .arg(service.port()));
    EXPECT_FALSE(lines.join('\n').contains("secret-token"));
}

TEST(AccessAPIClientTest, ServiceTextsAreCutShortAndCannotForgeLogLines) {
    LoopbackTestService service;
    const AccessAPIClient client(service.baseURL());
    LogCapture capture;
    service.reply(500, QByteArray(7'000'000, 'x'));
    const AccessAPIError large = expectAccessError([&] { client.checkHealth(); });
    EXPECT_LT(large.description().size(), 400);
    EXPECT_TRUE(large.description().startsWith("HTTP 500: xxx"));

    service.reply(400, "bad\r\napp.tavrin.AccessAPIClient: forged line");
    EXPECT_EQ(expectAccessError([&] { client.checkHealth(); }).description(),
              "bad\\r\\napp.tavrin.AccessAPIClient: forged line");
    const QStringList lines = capture.captured();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_LT(lines[0].size(), 600);
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains('\n') || line.contains('\r')) << line.toStdString();
    }
}
