#include "app/SingleInstance.h"

#include "core/Error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrin {

namespace {

const QByteArray kShowRequest = "show\n";

QString lockFilePath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("tavrin.lock")); }

} // namespace

DataFolderLock::DataFolderLock(QString folder, int descriptor) : folder_(std::move(folder)), descriptor_(descriptor) {}

DataFolderLock::~DataFolderLock() {
    if (descriptor_ >= 0) {
        ::close(descriptor_); // drops the lock
    }
}

std::shared_ptr<DataFolderLock> DataFolderLock::acquire(const QString& folder) {
    const QString path = lockFilePath(folder);
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw FileSystemError::fromErrno(QStringLiteral("Cannot open"), path, errno);
    }
    // A lock of the open file, not of the process: a second environment in this process is kept
    // out like another program.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) {
            throw Error(kAppErrorDomain, kDataFolderInUseCode,
                        QStringLiteral("Tavrin is already running with the library in %1. Only one Tavrin can use a "
                                       "library at a time: switch to the window that is open, or quit it first.")
                            .arg(folder));
        }
        throw FileSystemError::fromErrno(QStringLiteral("Cannot lock"), path, error);
    }
    return std::shared_ptr<DataFolderLock>(new DataFolderLock(folder, descriptor));
}

bool DataFolderLock::isHeld(const QString& folder) {
    const int descriptor = ::open(QFile::encodeName(lockFilePath(folder)).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return false;
    }
    const bool held = ::flock(descriptor, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(descriptor);
    return held;
}

QString DataFolderLock::socketPath(const QString& folder) {
    const QString beside = QDir(folder).filePath(QStringLiteral("tavrin.socket"));
    // A local socket's path has room for 107 bytes.
    if (QFile::encodeName(beside).size() < qsizetype(sizeof(sockaddr_un::sun_path))) {
        return beside;
    }
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(folder)), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("tavrin-%1.socket").arg(QString::fromLatin1(digest)));
}

RunningInstanceServer::RunningInstanceServer(const QString& folder, std::function<void()> show, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), show_(std::move(show)) {
    const QString path = DataFolderLock::socketPath(folder);
    // Only the holder of the folder's lock gets here, so a socket file left by a killed run is
    // stale and goes.
    QLocalServer::removeServer(path);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->listen(path);
    connect(server_, &QLocalServer::newConnection, this, &RunningInstanceServer::accept);
}

RunningInstanceServer::~RunningInstanceServer() { server_->close(); }

bool RunningInstanceServer::isListening() const { return server_->isListening(); }

void RunningInstanceServer::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Only the one request is understood; anything else is dropped unread.
            if (socket->canReadLine() || socket->bytesAvailable() >= kShowRequest.size()) {
                const QByteArray request = socket->read(kShowRequest.size());
                if (request == kShowRequest && show_) {
                    show_();
                }
                socket->write("ok\n");
                socket->flush();
                socket->disconnectFromServer();
            }
        });
    }
}

bool askRunningInstanceToShow(const QString& folder, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(DataFolderLock::socketPath(folder));
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    return socket.waitForReadyRead(timeoutMs) && socket.readLine().startsWith("ok");
}

} // namespace tavrin

#include "moc_SingleInstance.cpp"
