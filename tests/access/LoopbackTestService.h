#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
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

private:
    class Server;
    QThread* thread_ = nullptr;
    Server* server_ = nullptr;
    quint16 port_ = 0;
    mutable std::mutex mutex_;
    Handler handler_;
    QList<Request> requests_;
};

// A port on 127.0.0.1 where nothing listens: connections are refused at once.
quint16 closedLoopbackPort();

} // namespace tavrin::test
