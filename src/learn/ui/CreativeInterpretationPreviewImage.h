#pragma once

#include <QImage>
#include <QUuid>
#include <QWidget>
#include <optional>

namespace tavrin {

// What identifies one load of a preview: the path and the reload token.
struct PreviewReloadKey {
    QString path;
    std::optional<QUuid> reloadToken;

    bool operator==(const PreviewReloadKey& other) const = default;
};
size_t qHash(const PreviewReloadKey& key, size_t seed = 0) noexcept;

// An image of the interpretation detail, decoded off the main thread at the size it is shown.
// A load starts when the key changes or the widget's size grows; a load that a newer one has
// overtaken never shows its image. Without an image (loading, missing, unreadable, not an image)
// it shows the photo placeholder.
//
// Only regular files are read; with `allowedRoot` set, only files whose real path lies inside it
// (the interpreted previews come from the database and must stay inside the Learn folder).
class CreativeInterpretationPreviewImage : public QWidget {
    Q_OBJECT
public:
    explicit CreativeInterpretationPreviewImage(QWidget* parent = nullptr);

    void setSource(const QString& path, const std::optional<QUuid>& reloadToken, const QString& allowedRoot = {});
    const PreviewReloadKey& key() const { return key_; }
    // The image on show; null while the placeholder shows.
    const QImage& image() const { return image_; }
    // Whether a load is under way.
    bool isLoading() const { return loading_; }

    // Whether the file at `path` may be read: a regular file, and inside `allowedRoot` when given.
    static bool isReadablePreviewFile(const QString& path, const QString& allowedRoot);

signals:
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void startLoad();

    PreviewReloadKey key_;
    QString allowedRoot_;
    QImage image_;
    QSize loadedSize_;
    quint64 generation_ = 0;
    bool loading_ = false;
};

} // namespace tavrin
