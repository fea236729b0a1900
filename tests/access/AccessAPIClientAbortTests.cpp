#include "TestSupport.h"
#include "access/AccessAPIClient.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace tavrin;

namespace {

// Takes connections (counted while the test runs the event loop) but never answers.
class SilentService {
public:
    SilentService() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (server_.nextPendingConnection() != nullptr) {
                ++connections;
            }
        });
    }
    QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1/v1/").arg(server_.serverPort()); }

    int connections = 0;

private:
    QTcpServer server_;
};

template <typename Call>
std::optional<int> transportErrorCode(Call call) {
    try {
        call();
    } catch (const AccessTransportError& error) {
        return error.code();
    } catch (...) {
        return -1;
    }
    return std::nullopt;
}

} // namespace

TEST(AccessAPIClientAbort, EndsRequestsInFlightAtOnceAndRefusesLaterOnes) {
    SilentService service;
    AccessAPIClient client(service.baseURL(), std::chrono::seconds(30));

    std::atomic<int> finished = 0;
    std::optional<int> firstError;
    std::optional<int> secondError;
    std::thread first([&] {
        firstError = transportErrorCode([&] { client.checkHealth(); });
        ++finished;
    });
    std::thread second([&] {
        secondError = transportErrorCode([&] { client.registerEmail(QStringLiteral("me@example.org")); });
        ++finished;
    });
    // Both requests are on their way and waiting for an answer that never comes.
    const bool inFlight = test::waitUntil([&] { return service.connections == 2; });
    EXPECT_TRUE(inFlight);
    EXPECT_EQ(finished.load(), 0);

    QElapsedTimer clock;
    clock.start();
    client.abortAll();
    first.join();
    second.join();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(firstError, int(QNetworkReply::OperationCanceledError));
    EXPECT_EQ(secondError, int(QNetworkReply::OperationCanceledError));

    // Nothing new goes out after the abort.
    std::optional<int> laterError;
    std::thread later([&] { laterError = transportErrorCode([&] { client.checkHealth(); }); });
    later.join();
    EXPECT_EQ(laterError, int(QNetworkReply::OperationCanceledError));
}
