#pragma once

#include <QString>
#include <functional>

namespace tavrin {

// Shows a file in the file manager. Injectable, so tests never start one.
using LearnFileRevealer = std::function<void(const QString& filePath)>;

// Asks the desktop's file manager over D-Bus (org.freedesktop.FileManager1.ShowItems) to show
// the file selected; when none answers, opens the file's folder. Never runs a shell.
void revealFileInFileManager(const QString& filePath);

} // namespace tavrin
