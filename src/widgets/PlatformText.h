#pragma once

#include <QKeySequence>
#include <QString>

namespace tavrin {

// Platform words in user-visible text follow the Linux build: the Command key is Ctrl, Option
// is Alt, the file browser is the "file manager" ("Reveal in file manager"), and the system is
// Linux. Shortcuts are shown as Linux desktops show them.

// "Ctrl+O", "Ctrl+Shift+E": the text of a shortcut as menus show it.
QString shortcutText(const QKeySequence& sequence);

} // namespace tavrin
