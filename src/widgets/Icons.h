#pragma once

#include "widgets/Icon.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QString>

class QAbstractButton;
class QAction;

namespace tavrin::Icons {

// Every symbol (Icon) has a drawing bundled with the application and, where the freedesktop icon
// theme has an equivalent, that theme's name.

// The theme's icon when the current theme has one, else the bundled drawing in the palette's
// text colour; a null icon only when the drawing cannot be read.
QIcon icon(Icon symbol);

// The bundled drawing in `color` (never the theme's, which cannot be recoloured). For coloured
// symbols: red trash, yellow stars, accent tiles.
QIcon tinted(Icon symbol, const QColor& color);

// A pixmap of the bundled drawing in `color`, `size` logical pixels square, at the given
// device pixel ratio.
QPixmap pixmap(Icon symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// Puts the icon on the button. Without an icon the button never stays empty: it shows
// `fallbackText` when it has no text of its own. Returns whether an icon was set.
bool applyTo(QAbstractButton* button, Icon symbol, const QString& fallbackText);
bool applyTo(QAbstractButton* button, const QIcon& icon, const QString& fallbackText);
bool applyTo(QAction* action, Icon symbol, const QString& fallbackText);

// The icon-theme name for a symbol ("" when the theme has no faithful equivalent).
QString themeName(Icon symbol);
// The bundled drawing's resource path.
QString drawingPath(Icon symbol);
// Every symbol.
QList<Icon> all();

} // namespace tavrin::Icons
