#pragma once

#include <QDBusMessage>
#include <QString>
#include <QUrl>
#include <functional>

namespace tavrin {

// Shows a file in the file manager. Views take one so that tests never start a file manager;
// FileManagerReveal::revealFile is the real one.
using FileRevealer = std::function<void(const QString& filePath)>;
// The same, saying whether a file manager (or the folder opener) took the file.
using CheckedFileRevealer = std::function<bool(const QString& filePath)>;

// Shows a file in the desktop's file manager: asks the file manager over D-Bus
// (org.freedesktop.FileManager1.ShowItems) to open its folder with the file selected, and when
// no file manager answers, opens the folder itself. The path travels only as a file URL inside
// the message or to the desktop's URL opener, never through a shell, so blanks, quotes or ";"
// in a name do nothing special.
class FileManagerReveal {
public:
    // Sends the message and says whether the file manager took it.
    using DBusCall = std::function<bool(const QDBusMessage& message)>;
    // Opens a folder URL with the desktop's default handler; says whether it could.
    using FolderOpener = std::function<bool(const QUrl& folder)>;

    // The ShowItems call for one file: its URL and an empty startup identifier.
    static QDBusMessage showItemsMessage(const QString& filePath);
    // The file's folder as a URL.
    static QUrl folderURL(const QString& filePath);

    // Reveals the file; returns at once once the call was made (the file manager opens on its own).
    // False when neither the file manager nor the folder opener took it (or the path is empty).
    static bool reveal(const QString& filePath, const DBusCall& call = sessionBusCall,
                       const FolderOpener& open = desktopOpener);
    // The desktop's file manager, else its folder opener.
    static void revealFile(const QString& filePath) { reveal(filePath); }
    static bool showFile(const QString& filePath) { return reveal(filePath); }

    static bool sessionBusCall(const QDBusMessage& message);
    static bool desktopOpener(const QUrl& folder);
};

} // namespace tavrin
