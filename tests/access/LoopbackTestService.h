#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace tavrin::test {

// A small HTTP/1.1 service on 127.0.0.1 and a free port, on its own thread, so that tests can
// call the blocking client from the main thread. It records every request and answers each
// one with a scripted reply.
class LoopbackTestService {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query, as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        QList<QByteArray> headerNames; // in the order sent
    };
    struct Reply {
        int status = 200;
        QByteArray body = "{}";
        QList<std::pair<QByteArray, QByteArray>> headers;
        // Raw bytes sent instead of an HTTP answer, when not empty.
        QByteArray raw;
        // Hostile answers. With `chunkedBodyBytes` above 0: a chunked 200 answer of that many
        // bytes, written as fast as the client takes them. With `dripInterval` above 0: `body`
        // one byte at a time, at that interval.
        qint64 chunkedBodyBytes = 0;
        std::chrono::milliseconds dripInterval{0};
    };
    using Handler = std::function<Reply(const Request&)>;

    LoopbackTestService();
    ~LoopbackTestService();
    LoopbackTestService(const LoopbackTestService&) = delete;
    LoopbackTestService& operator=(const LoopbackTestService&) = delete;

    quint16 port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path`.
    QString baseURL(const QString& path = QStringLiteral("/v1/")) const;

    // Every request gets this reply.
    void reply(int status, const QByteArray& body, QList<std::pair<QByteArray, QByteArray>> headers = {});
    void setHandler(Handler handler);
    QList<Request> requests() const;
    void clear();

    // The handler's answer, recorded under the lock.
    Reply handle(const Request& request);

    // Body bytes of streamed and dripped answers that the client has taken so far.
    qint64 streamedBytes() const { return streamedBytes_.load(); }
    void addStreamedBytes(qint64 count) { streamedBytes_ += count; }

private:
    class Server;
    QThread* thread_ = nullptr;
    Server* server_ = nullptr;
    quint16 port_ = 0;
    mutable std::mutex mutex_;
    Handler handler_;
    QList<Request> requests_;
    std::atomic<qint64> streamedBytes_{0};
};

// A port on 127.0.0.1 where nothing listens: connections are refused at once.
quint16 closedLoopbackPort();

} // namespace tavrin::test
