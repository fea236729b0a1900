#include "app/SingleInstance.h"

#include "core/Error.h"
#include "core/Logging.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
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

bool DataFolderLock::fitsLocalSocket(const QString& path) {
    // The address ends with a NUL inside its 108 bytes.
    return !path.isEmpty() && QFile::encodeName(path).size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

QStringList DataFolderLock::socketPaths(const QString& folder) {
    QStringList paths{QDir(folder).filePath(QStringLiteral("tavrin.socket"))};
    const QByteArray digest =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(folder)), QCryptographicHash::Sha256).toHex().left(32);
    const QString name = QStringLiteral("tavrin-%1.socket").arg(QString::fromLatin1(digest));
    // The system's own temporary folder last: a long $TMPDIR (a build or test folder) leaves no
    // room for the name.
    for (const QString& temporary : {QDir::tempPath(), QStringLiteral("/tmp")}) {
        const QString path = QDir(temporary).filePath(name);
        if (!paths.contains(path)) {
            paths.append(path);
        }
    }
    return paths;
}

RunningInstanceServer::RunningInstanceServer(const QString& folder, std::function<void()> show, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), show_(std::move(show)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    for (const QString& path : DataFolderLock::socketPaths(folder)) {
        if (!DataFolderLock::fitsLocalSocket(path)) {
            qCWarning(lcSingleInstance, "Cannot listen for later starts at %s: the path is %lld bytes long, a local "
                                        "socket's at most %d",
                      qUtf8Printable(path), static_cast<long long>(QFile::encodeName(path).size()),
                      int(sizeof(sockaddr_un::sun_path)) - 1);
            continue;
        }
        // Only the holder of the folder's lock gets here, so a socket file left by a killed run is
        // stale and goes.
        QLocalServer::removeServer(path);
        if (server_->listen(path)) {
            break;
        }
        qCWarning(lcSingleInstance, "Cannot listen for later starts at %s: %s", qUtf8Printable(path),
                  qUtf8Printable(server_->errorString()));
    }
    if (!server_->isListening()) {
        qCWarning(lcSingleInstance, "No place to listen for later starts over %s: a later start cannot bring this "
                                    "window to the front",
                  qUtf8Printable(folder));
    }
    connect(server_, &QLocalServer::newConnection, this, &RunningInstanceServer::accept);
}

RunningInstanceServer::~RunningInstanceServer() { server_->close(); }

bool RunningInstanceServer::isListening() const { return server_->isListening(); }

QString RunningInstanceServer::socketPath() const {
    return server_->isListening() ? server_->fullServerName() : QString();
}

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
    const QDeadlineTimer deadline(timeoutMs);
    for (const QString& path : DataFolderLock::socketPaths(folder)) {
        if (!DataFolderLock::fitsLocalSocket(path)) {
            continue;
        }
        // A path where nobody listens fails at once; the running program is at the first that
        // answers.
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(int(deadline.remainingTime()))) {
            continue;
        }
        socket.write(kShowRequest);
        return socket.waitForBytesWritten(int(deadline.remainingTime())) &&
               socket.waitForReadyRead(int(deadline.remainingTime())) && socket.readLine().startsWith("ok");
    }
    return false;
}

} // namespace tavrin

#include "moc_SingleInstance.cpp"
