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

struct SymbolEntry {
    const char* symbol;
    const char* theme; // "" where the icon theme has no faithful equivalent
};

// Symbols that come in pairs shown side by side (folder / folder.fill, star / star.fill, lock
// states, circles) always use the bundled drawings, so the two never mix styles.
constexpr SymbolEntry kSymbols[] = {
    {"arrow.counterclockwise", "document-revert"},
    {"arrow.triangle.2.circlepath", "view-refresh"},
    {"arrow.up.left.and.arrow.down.right", "zoom-fit-best"},
    {"book.closed", "help-contents"},
    {"brain.head.profile", ""},
    {"camera", "camera-photo"},
    {"checkmark", ""},
    {"checkmark.circle", ""},
    {"checkmark.circle.fill", ""},
    {"checkmark.seal", ""},
    {"chevron.down", ""},
    {"chevron.right", ""},
    {"circle", ""},
    {"circle.fill", ""},
    {"crop", ""},
    {"doc", "text-x-generic"},
    {"doc.text", "text-x-generic"},
    {"dot.circle.and.hand.point.up.left.fill", ""},
    {"envelope.badge", ""},
    {"exclamationmark.triangle", "dialog-warning"},
    {"film", ""},
    {"flag", ""},
    {"flag.fill", ""},
    {"folder", ""},
    {"folder.badge.gearshape", ""},
    {"folder.badge.plus", "folder-new"},
    {"folder.badge.questionmark", ""},
    {"folder.fill", ""},
    {"gearshape", "preferences-system"},
    {"gearshape.fill", "preferences-system"},
    {"house", "go-home"},
    {"internaldrive", "drive-harddisk"},
    {"lock.fill", ""},
    {"lock.open", ""},
    {"lock.shield", ""},
    {"magnifyingglass", "edit-find"},
    {"minus", "list-remove"},
    {"paperplane", "mail-send"},
    {"person.2", "system-users"},
    {"person.badge.key", "dialog-password"},
    {"person.crop.circle", ""},
    {"person.crop.circle.fill", ""},
    {"photo", "image-x-generic"},
    {"photo.on.rectangle", ""},
    {"photo.on.rectangle.angled", ""},
    {"photo.stack", ""},
    {"play.circle.fill", "media-playback-start"},
    {"plus", "list-add"},
    {"plus.circle.fill", "list-add"},
    {"rectangle.portrait.and.arrow.right", "system-log-out"},
    {"sidebar.right", ""},
    {"slider.horizontal.3", ""},
    {"sparkles", ""},
    {"square.and.arrow.up", "document-send"},
    {"square.grid.3x3", ""},
    {"star", ""},
    {"star.fill", ""},
    {"stop.circle", "process-stop"},
    {"tag", ""},
    {"tag.fill", ""},
    {"tray.and.arrow.down", ""},
    {"tray.full", ""},
    {"trash", "edit-delete"},
    {"xmark", "window-close"},
};

const SymbolEntry* findSymbol(const QString& symbolName) {
    for (const SymbolEntry& entry : kSymbols) {
        if (symbolName == QLatin1String(entry.symbol)) {
            return &entry;
        }
    }
    return nullptr;
}

QString bundledPath(const QString& symbolName) { return QStringLiteral(":/icons/") + symbolName + QStringLiteral(".svg"); }

void ensureResources() {
    static const bool once = (initTavrinIconResources(), true);
    (void)once;
}

// One parsed renderer per drawing (null for a drawing that cannot be read); icons are used on
// the main thread only.
QSvgRenderer* rendererFor(const QString& path) {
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
    if (size.isEmpty()) {
        return {};
    }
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
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = std::min(image.width(), image.height());
        const QRect square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        renderer->render(&painter, square);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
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
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return renderTinted(path_, size, colorFor(mode), scale);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SymbolIconEngine(path_, tint_); }
    QString key() const override { return QStringLiteral("TavrinSymbolIconEngine"); }
    QString iconName() override { return path_; }
    bool isNull() override { return rendererFor(path_) == nullptr; }

private:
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

QIcon bundledIcon(const QString& symbolName, std::optional<QColor> tint) {
    if (!findSymbol(symbolName)) {
        return {};
    }
    ensureResources();
    const QString path = bundledPath(symbolName);
    if (!rendererFor(path)) {
        return {};
    }
    return QIcon(new SymbolIconEngine(path, std::move(tint)));
}

} // namespace

QIcon icon(const QString& symbolName) {
    const QString theme = themeName(symbolName);
    if (!theme.isEmpty() && QIcon::hasThemeIcon(theme)) {
        return QIcon::fromTheme(theme);
    }
    return bundledIcon(symbolName, std::nullopt);
}

QIcon tinted(const QString& symbolName, const QColor& color) { return bundledIcon(symbolName, color); }

QPixmap pixmap(const QString& symbolName, int size, const QColor& color, qreal devicePixelRatio) {
    if (!findSymbol(symbolName)) {
        return {};
    }
    ensureResources();
    return renderTinted(bundledPath(symbolName), QSize(size, size), color, devicePixelRatio);
}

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

bool applyTo(QAbstractButton* button, const QString& symbolName, const QString& fallbackText) {
    return applyTo(button, icon(symbolName), fallbackText);
}

bool applyTo(QAction* action, const QString& symbolName, const QString& fallbackText) {
    const QIcon found = icon(symbolName);
    action->setIcon(found);
    if (found.isNull() && action->text().isEmpty()) {
        action->setText(fallbackText);
    }
    return !found.isNull();
}

QString themeName(const QString& symbolName) {
    const SymbolEntry* entry = findSymbol(symbolName);
    return entry ? QString::fromLatin1(entry->theme) : QString();
}

bool hasSymbol(const QString& symbolName) { return findSymbol(symbolName) != nullptr; }

QStringList symbolNames() {
    QStringList names;
    for (const SymbolEntry& entry : kSymbols) {
        names.append(QString::fromLatin1(entry.symbol));
    }
    return names;
}

} // namespace tavrin::Icons
