/*
 * Reveals a file through a blocking D-Bus call to the file manager service, and falls back to
 * opening the containing folder as a URL.
 */
#include "learn/ui/LearnFileRevealer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tavrin {

void revealFileInFileManager(const QString& filePath) {
    const QUrl fileUrl = QUrl::fromLocalFile(filePath);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id; the startup id is passed as an empty
    // string.
    call << QStringList{fileUrl.toString()} << QString();
    // The caller is blocked for up to 3000 ms while waiting for the reply.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    // Any reply that is not an error counts as success. An error reply, which includes a timeout
    // or a missing service, triggers the fallback.
    if (reply.type() != QDBusMessage::ErrorMessage) {
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

} // namespace tavrin
