/*
 * Reveals a file in two steps. reveal first sends a FileManager1 ShowItems call through the given
 * DBusCall. Only if that fails does it hand the file's folder URL to the FolderOpener. Both steps
 * can be swapped out, with sessionBusCall and desktopOpener as the defaults.
 */
#include "widgets/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileInfo>

namespace tavrin {

QDBusMessage FileManagerReveal::showItemsMessage(const QString& filePath) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id. Here the list holds a single fully encoded
    // file URL.
    message << QStringList{QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded)} << QString();
    return message;
}

QUrl FileManagerReveal::folderURL(const QString& filePath) {
    return QUrl::fromLocalFile(QFileInfo(filePath).absolutePath());
}

bool FileManagerReveal::reveal(const QString& filePath, const DBusCall& call, const FolderOpener& open) {
    if (filePath.isEmpty()) {
        return false;
    }
    if (call && call(showItemsMessage(filePath))) {
        return true;
    }
    return open && open(folderURL(filePath));
}

bool FileManagerReveal::sessionBusCall(const QDBusMessage& message) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    // A short wait: a desktop without the service answers with an error at once.
    const QDBusMessage reply = bus.call(message, QDBus::Block, 2000);
    // Only a real reply counts. An error reply, or no answer within 2000 ms, returns false, and
    // reveal then falls back to opening the folder.
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool FileManagerReveal::desktopOpener(const QUrl& folder) { return QDesktopServices::openUrl(folder); }

} // namespace tavrin
