#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QUuid>
#include <optional>

namespace tavrin {

// What identifies one load of a preview: the path and the reload token.
struct PreviewReloadKey {
    QString path;
    std::optional<QUuid> reloadToken;

    bool operator==(const PreviewReloadKey& other) const = default;
};
size_t qHash(const PreviewReloadKey& key, size_t seed = 0) noexcept;

// One image of the interpretation detail, as the view that shows it asks for it: decoded off the
// main thread at the size it is shown. The view says what it shows (the key, the folder the file
// must lie in, its size) and the loader decides when a load runs: a new key or folder starts one
// and drops the image on show; a shown size grown past 1.25 times the one the last load used
// starts another (a smaller one is only drawn smaller); anything else starts nothing. A load that
// a newer one has overtaken never publishes its image. Without an image (loading, missing,
// unreadable, not an image) `image()` is null.
//
// Only regular files are read; with an allowed folder set, only files whose real path lies inside
// it (the interpreted previews come from the database and must stay inside the Learn folder).
// Main thread only.
class LearnPreviewImageLoader final : public QObject {
    Q_OBJECT
public:
    explicit LearnPreviewImageLoader(QObject* parent = nullptr);

    // What the view shows now: the key, the allowed folder (empty: any) and the shown size in
    // logical pixels with its device pixel ratio (an empty size loads at 400 × 300).
    void show(const PreviewReloadKey& key, const QString& allowedRoot, QSize shownSize, qreal devicePixelRatio);
    // The view's shown size changed.
    void resize(QSize shownSize, qreal devicePixelRatio);

    const PreviewReloadKey& key() const { return key_; }
    // The image to draw, its device pixel ratio set; null while the placeholder shows.
    const QImage& image() const { return image_; }
    // Whether a load is under way.
    bool isLoading() const { return loading_; }

    // Whether the file at `path` may be read: a regular file, and inside `allowedRoot` when given.
    static bool isReadablePreviewFile(const QString& path, const QString& allowedRoot);

signals:
    // The image was dropped for a new load, or a load ended.
    void imageChanged();

private:
    void startLoad(QSize shownSize, qreal devicePixelRatio);

    PreviewReloadKey key_;
    QString allowedRoot_;
    QImage image_;
    QSize loadedSize_;
    quint64 generation_ = 0;
    bool loading_ = false;
};

} // namespace tavrin
