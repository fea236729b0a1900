#include "LoopbackTestService.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace tavrin::test {

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Entity";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

class LoopbackTestService::Server : public QTcpServer {
public:
    explicit Server(LoopbackTestService* owner) : owner_(owner) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    serve(socket, *buffer);
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    void serve(QTcpSocket* socket, QByteArray& buffer) {
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.insert(name, value);
            request.headerNames.append(name);
            if (name == "content-length") {
                length = value.toLongLong();
            }
        }
        if (buffer.size() < end + 4 + length) {
            return;
        }
        request.body = buffer.mid(end + 4, length);
        buffer.remove(0, end + 4 + length);

        const Reply reply = owner_->handle(request);
        if (reply.chunkedBodyBytes > 0) {
            streamChunked(socket, reply.chunkedBodyBytes);
            return;
        }
        if (reply.dripInterval.count() > 0) {
            drip(socket, reply);
            return;
        }
        if (!reply.raw.isEmpty()) {
            socket->write(reply.raw);
        } else {
            QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
            for (const auto& [name, value] : reply.headers) {
                head += name + ": " + value + "\r\n";
            }
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            socket->write(head + reply.body);
        }
        socket->disconnectFromHost();
    }

    // Keeps at most a little ahead of the client, so the count says what the client took.
    void streamChunked(QTcpSocket* socket, qint64 total) {
        constexpr qint64 kChunk = 64 * 1024;
        constexpr qint64 kAhead = 256 * 1024;
        auto left = std::make_shared<qint64>(total);
        auto headBytes = std::make_shared<qint64>(0);
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        *headBytes = head.size();
        socket->write(head);
        const QByteArray chunk = QByteArray::number(kChunk, 16) + "\r\n" + QByteArray(kChunk, 'x') + "\r\n";
        auto pump = [socket, left, chunk] {
            while (*left > 0 && socket->bytesToWrite() < kAhead) {
                socket->write(chunk);
                *left -= kChunk;
                if (*left <= 0) {
                    socket->write("0\r\n\r\n");
                    socket->disconnectFromHost();
                }
            }
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, pump, headBytes](qint64 written) {
            const qint64 fromHead = std::min(written, *headBytes);
            *headBytes -= fromHead;
            owner_->addStreamedBytes(written - fromHead);
            pump();
        });
        pump();
    }

    void drip(QTcpSocket* socket, const Reply& reply) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        socket->write(head);
        auto* timer = new QTimer(socket);
        auto next = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, next, body = reply.body] {
            if (*next >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*next)++, 1));
            owner_->addStreamedBytes(1);
        });
        timer->start(reply.dripInterval);
    }

    LoopbackTestService* owner_;
};

LoopbackTestService::LoopbackTestService() {
    reply(200, "{}");
    thread_ = new QThread;
    thread_->start();
    server_ = new Server(this);
    server_->moveToThread(thread_);
    Server* server = server_;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server,
        [server, &port] {
            if (server->listen(QHostAddress::LocalHost, 0)) {
                port = server->serverPort();
            }
        },
        Qt::BlockingQueuedConnection);
    port_ = port;
    if (port_ == 0) {
        throw std::runtime_error("the loopback test service cannot listen");
    }
}

LoopbackTestService::~LoopbackTestService() {
    Server* server = server_;
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
    delete thread_;
}

QString LoopbackTestService::baseURL(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

void LoopbackTestService::reply(int status, const QByteArray& body, QList<std::pair<QByteArray, QByteArray>> headers) {
    Reply r;
    r.status = status;
    r.body = body;
    r.headers = std::move(headers);
    setHandler([r](const Request&) { return r; });
}

void LoopbackTestService::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

QList<LoopbackTestService::Request> LoopbackTestService::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackTestService::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

LoopbackTestService::Reply LoopbackTestService::handle(const Request& request) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
        handler = handler_;
    }
    return handler(request);
}

quint16 closedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace tavrin::test
