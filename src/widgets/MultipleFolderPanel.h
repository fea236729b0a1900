#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QFileDialog;
class QWidget;

namespace tavrin {

// The folder panel of imports that take several folders at once: a directory panel (Qt's own
// dialog, since the platform panels choose one folder only) in which the folder list allows
// extended selection, with `prompt` on its accept button and no way to create folders.

// The panel, configured but not shown.
std::unique_ptr<QFileDialog> makeMultipleFolderPanel(QWidget* parent, const QString& prompt);

// Runs the panel modally; the chosen folders in the panel's order, or none when cancelled.
QStringList chooseFolders(QWidget* parent, const QString& prompt);

} // namespace tavrin
