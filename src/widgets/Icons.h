#pragma once

#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAction;

namespace tavrin::Icons {

// Icons are asked for by the symbol names the screens use ("trash", "star.fill", "folder",
// "sparkles", "chevron.right", ...). Each known name maps to a freedesktop icon-theme name
// (where the theme has an equivalent) and to a drawing bundled with the application.

// The theme's icon when the current theme has one, else the bundled drawing in the palette's
// text colour; a null icon for an unknown name.
QIcon icon(const QString& symbolName);

// The bundled drawing in `color` (never the theme's, which cannot be recoloured); a null icon
// for an unknown name. For coloured symbols: red trash, yellow stars, accent tiles.
QIcon tinted(const QString& symbolName, const QColor& color);

// A pixmap of the bundled drawing in `color`, `size` logical pixels square, at the given
// device pixel ratio; a null pixmap for an unknown name.
QPixmap pixmap(const QString& symbolName, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// Puts the symbol's icon on the button. Without an icon the button never stays empty: it shows
// `fallbackText` when it has no text of its own. Returns whether an icon was set.
bool applyTo(QAbstractButton* button, const QString& symbolName, const QString& fallbackText);
bool applyTo(QAbstractButton* button, const QIcon& icon, const QString& fallbackText);
bool applyTo(QAction* action, const QString& symbolName, const QString& fallbackText);

// The icon-theme name for a symbol ("" when the theme has no equivalent or the name is unknown).
QString themeName(const QString& symbolName);
// Whether a bundled drawing exists for the symbol.
bool hasSymbol(const QString& symbolName);
// Every known symbol name.
QStringList symbolNames();

} // namespace tavrin::Icons
