/*
 * Maps each Icon symbol to a bundled SVG in the Qt resources and, where one fits, an icon-theme
 * name, through the kSymbols table. icon() prefers the current theme's icon; otherwise bundledIcon
 * wraps the drawing in a SymbolIconEngine, which draws through renderTinted at the size, colour
 * and device pixel ratio asked. Parsed drawings are kept per resource path in rendererFor's static
 * map, and finished pixmaps go into QPixmapCache under a key of path, size, colour and scale.
 * bundledIcon and pixmap call ensureResources first, so the resource data is registered before any
 * ":/icons/" path is opened.
 */
#include "widgets/Icons.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <map>
#include <memory>
#include <optional>

// Q_INIT_RESOURCE must be used outside any namespace; the icons live in a static library, so
// nothing else would pull its resource data into the executable.
static void initTavrinIconResources() { Q_INIT_RESOURCE(tavrin_icons); }

namespace tavrin::Icons {

namespace {

// One row of kSymbols: the drawing's file name without its ".svg", and a theme name that icon()
// skips when it is empty.
struct SymbolEntry {
    Icon symbol;
    const char* file;  // resources/icons/<file>.svg
    const char* theme; // "" where the icon theme has no faithful equivalent
};

// Symbols that come in pairs shown side by side (folder / folderFilled, star / starFilled, lock
// states, circles) always use the bundled drawings, so the two never mix styles.
constexpr SymbolEntry kSymbols[] = {
    {Icon::revert, "revert", "document-revert"},
    {Icon::refresh, "refresh", "view-refresh"},
    {Icon::zoomToFit, "zoom-to-fit", "zoom-fit-best"},
    {Icon::guide, "guide", "help-contents"},
    {Icon::brain, "brain", ""},
    {Icon::camera, "camera", "camera-photo"},
    {Icon::checkmark, "checkmark", ""},
    {Icon::checkmarkCircle, "checkmark-circle", ""},
    {Icon::checkmarkCircleFilled, "checkmark-circle-filled", ""},
    {Icon::verified, "verified", ""},
    {Icon::chevronDown, "chevron-down", ""},
    {Icon::chevronRight, "chevron-right", ""},
    {Icon::circle, "circle", ""},
    {Icon::circleFilled, "circle-filled", ""},
    {Icon::crop, "crop", ""},
    {Icon::document, "document", "text-x-generic"},
    {Icon::documentText, "document-text", "text-x-generic"},
    {Icon::status, "status", ""},
    {Icon::mailBadge, "mail-badge", ""},
    {Icon::warning, "warning", "dialog-warning"},
    {Icon::film, "film", ""},
    {Icon::flag, "flag", ""},
    {Icon::flagFilled, "flag-filled", ""},
    {Icon::folder, "folder", ""},
    {Icon::folderSettings, "folder-settings", ""},
    {Icon::folderAdd, "folder-add", "folder-new"},
    {Icon::folderUnknown, "folder-unknown", ""},
    {Icon::folderFilled, "folder-filled", ""},
    {Icon::settings, "settings", "preferences-system"},
    {Icon::settingsFilled, "settings-filled", "preferences-system"},
    {Icon::home, "home", "go-home"},
    {Icon::drive, "drive", "drive-harddisk"},
    {Icon::lockClosed, "lock-closed", ""},
    {Icon::lockOpen, "lock-open", ""},
    {Icon::shield, "shield", ""},
    {Icon::search, "search", "edit-find"},
    {Icon::minus, "minus", "list-remove"},
    {Icon::send, "send", "mail-send"},
    {Icon::people, "people", "system-users"},
    {Icon::accountKey, "account-key", "dialog-password"},
    {Icon::person, "person", ""},
    {Icon::personFilled, "person-filled", ""},
    {Icon::photo, "photo", "image-x-generic"},
    {Icon::photoOnPhoto, "photo-on-photo", ""},
    {Icon::photosAngled, "photos-angled", ""},
    {Icon::photoStack, "photo-stack", ""},
    {Icon::playFilled, "play-filled", "media-playback-start"},
    {Icon::plus, "plus", "list-add"},
    {Icon::plusCircleFilled, "plus-circle-filled", "list-add"},
    {Icon::signOut, "sign-out", "system-log-out"},
    {Icon::sidebarRight, "sidebar-right", ""},
    {Icon::sliders, "sliders", ""},
    {Icon::sparkles, "sparkles", ""},
    {Icon::share, "share", "document-send"},
    {Icon::grid, "grid", ""},
    {Icon::star, "star", ""},
    {Icon::starFilled, "star-filled", ""},
    {Icon::stopCircle, "stop-circle", "process-stop"},
    {Icon::tag, "tag", ""},
    {Icon::tagFilled, "tag-filled", ""},
    {Icon::trayImport, "tray-import", ""},
    {Icon::tray, "tray", ""},
    {Icon::trash, "trash", "edit-delete"},
    {Icon::close, "close", "window-close"},
};

// Scans the table in order. Every symbol passed in must have a row; a symbol without one reaches
// Q_UNREACHABLE.
const SymbolEntry& entryFor(Icon symbol) {
    for (const SymbolEntry& entry : kSymbols) {
        if (entry.symbol == symbol) {
            return entry;
        }
    }
    Q_UNREACHABLE();
}

// The static's initialiser runs the resource registration on the first call only; the comma
// expression just gives the flag a value, and the cast keeps it from counting as unused.
void ensureResources() {
    static const bool once = (initTavrinIconResources(), true);
    (void)once;
}

// One parsed renderer per drawing (null for a drawing that cannot be read); icons are used on
// the main thread only.
QSvgRenderer* rendererFor(const QString& path) {
    // Failed parses are stored too, as null, so an unreadable drawing is opened and parsed only
    // once. The map owns every renderer until the program exits.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    auto it = renderers.find(path);
    if (it == renderers.end()) {
        auto renderer = std::make_unique<QSvgRenderer>(path);
        if (!renderer->isValid()) {
            renderer.reset();
        }
        it = renderers.emplace(path, std::move(renderer)).first;
    }
    return it->second.get();
}

// Renders a single-colour drawing and recolours it, keeping its coverage as alpha.
QPixmap renderTinted(const QString& path, const QSize& size, const QColor& color, qreal scale) {
    // An empty size yields a null pixmap and never builds a zero-sized image.
    if (size.isEmpty()) {
        return {};
    }
    // Every input that changes the pixels is part of the key; for example ":/icons/trash.svg" at
    // 16x16 in opaque red at scale 2 gives "tavrin-symbol::/icons/trash.svg:16x16:ffff0000:2".
    const QString key = QStringLiteral("tavrin-symbol:%1:%2x%3:%4:%5")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(color.rgba(), 8, 16)
                            .arg(scale);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        return cached;
    }
    QSvgRenderer* renderer = rendererFor(path);
    if (!renderer) {
        return {};
    }
    // The image is in device pixels (16x16 at scale 2 is 32x32); the ratio set further down brings
    // it back to 16 logical pixels.
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The drawing keeps its aspect in the largest centred square: a 40x24 image draws it in
        // the 24x24 square at (8, 0).
        const int side = std::min(image.width(), image.height());
        const QRect square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        renderer->render(&painter, square);
        // SourceIn keeps the drawn coverage as alpha and replaces every colour with `color`, so a
        // drawing of any colour comes out in the tint.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    // The painter's block has closed by now, so the image is no longer being painted when it is
    // moved into the pixmap.
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    pixmap.setDevicePixelRatio(scale);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// Draws a bundled symbol in a fixed colour, or in the application palette's text colours when
// none is given, at whatever size is asked.
class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString path, std::optional<QColor> tint) : path_(std::move(path)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Renders at the target device's pixel ratio so the symbol is sharp on high-density
        // screens, and at 1.0 when the painter has no device.
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    // Plain pixmap requests carry no ratio, so they render at scale 1.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return renderTinted(path_, size, colorFor(mode), scale);
    }

    // The drawings scale to any size, so the size asked is always the size given.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SymbolIconEngine(path_, tint_); }
    QString key() const override { return QStringLiteral("TavrinSymbolIconEngine"); }
    QString iconName() override { return path_; }
    // The icon counts as null exactly when its drawing cannot be parsed.
    bool isNull() override { return rendererFor(path_) == nullptr; }

private:
    // The palette is read on each call, and the colour is part of the cache key, so a palette
    // change gives fresh pixmaps rather than stale ones. A tinted symbol is drawn at two fifths of
    // its alpha when disabled: 255 becomes 102.
    QColor colorFor(QIcon::Mode mode) const {
        const QPalette palette = QGuiApplication::palette();
        if (tint_) {
            return mode == QIcon::Disabled ? QColor(tint_->red(), tint_->green(), tint_->blue(), tint_->alpha() * 2 / 5) : *tint_;
        }
        switch (mode) {
        case QIcon::Disabled: return palette.color(QPalette::Disabled, QPalette::ButtonText);
        case QIcon::Selected: return palette.color(QPalette::Active, QPalette::HighlightedText);
        default: return palette.color(QPalette::Active, QPalette::ButtonText);
        }
    }

    QString path_;
    std::optional<QColor> tint_;
};

// A null QIcon for an unreadable drawing lets applyTo fall back to its text.
QIcon bundledIcon(Icon symbol, std::optional<QColor> tint) {
    ensureResources();
    const QString path = drawingPath(symbol);
    if (!rendererFor(path)) {
        return {};
    }
    return QIcon(new SymbolIconEngine(path, std::move(tint)));
}

} // namespace

// The theme is consulted only for symbols with a theme name that the current theme actually
// provides; otherwise the drawing follows the palette.
QIcon icon(Icon symbol) {
    const QString theme = themeName(symbol);
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) {
        return QIcon::fromTheme(theme);
    }
    return bundledIcon(symbol, std::nullopt);
}

// Always the bundled drawing, since a theme icon cannot be recoloured.
QIcon tinted(Icon symbol, const QColor& color) { return bundledIcon(symbol, color); }

// An unreadable drawing or a size of zero gives a null pixmap.
QPixmap pixmap(Icon symbol, int size, const QColor& color, qreal devicePixelRatio) {
    ensureResources();
    return renderTinted(drawingPath(symbol), QSize(size, size), color, devicePixelRatio);
}

// The icon is set even when null, so a former icon is cleared; the fallback text never overwrites
// text the button already has.
bool applyTo(QAbstractButton* button, const QIcon& icon, const QString& fallbackText) {
    button->setIcon(icon);
    if (!icon.isNull()) {
        return true;
    }
    if (button->text().isEmpty()) {
        button->setText(fallbackText);
    }
    return false;
}

bool applyTo(QAbstractButton* button, Icon symbol, const QString& fallbackText) {
    return applyTo(button, icon(symbol), fallbackText);
}

// Same rule as for buttons: the action's own text wins over the fallback.
bool applyTo(QAction* action, Icon symbol, const QString& fallbackText) {
    const QIcon found = icon(symbol);
    action->setIcon(found);
    if (found.isNull() && action->text().isEmpty()) {
        action->setText(fallbackText);
    }
    return !found.isNull();
}

QString themeName(Icon symbol) { return QString::fromLatin1(entryFor(symbol).theme); }

// For example, Icon::zoomToFit gives ":/icons/zoom-to-fit.svg".
QString drawingPath(Icon symbol) {
    return QStringLiteral(":/icons/") + QLatin1String(entryFor(symbol).file) + QStringLiteral(".svg");
}

// Symbols come in the table's order.
QList<Icon> all() {
    QList<Icon> symbols;
    for (const SymbolEntry& entry : kSymbols) {
        symbols.append(entry.symbol);
    }
    return symbols;
}

} // namespace tavrin::Icons
