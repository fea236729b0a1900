/*
 * Loads one preview image in the background for a view. show and resize decide whether a new load
 * is needed, and startLoad clears the image, bumps the generation and queues the decode. The
 * result is published only when its generation is still the latest, so a slower, older load never
 * replaces a newer one.
 */
#include "learn/workflow/LearnPreviewImageLoader.h"

#include "core/Async.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/ImageDecoding.h"

#include <QFileInfo>

namespace tavrin {

size_t qHash(const PreviewReloadKey& key, size_t seed) noexcept {
    seed = ::qHash(key.path, seed);
    // The 1 or 0 folded into the seed keeps a key without a token from hashing like one with a
    // token.
    return key.reloadToken ? ::qHash(*key.reloadToken, ::qHash(1, seed)) : ::qHash(0, seed);
}

LearnPreviewImageLoader::LearnPreviewImageLoader(QObject* parent) : QObject(parent) {}

bool LearnPreviewImageLoader::isReadablePreviewFile(const QString& path, const QString& allowedRoot) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return false;
    }
    if (allowedRoot.isEmpty()) {
        return true;
    }
    // Canonical paths resolve symbolic links and "..", and they are empty for a root that does not
    // exist. The added slash keeps a sibling such as "learn2" from matching a root "learn" and
    // rejects the root itself.
    const QString root = QFileInfo(allowedRoot).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    return !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

void LearnPreviewImageLoader::show(const PreviewReloadKey& key, const QString& allowedRoot, QSize shownSize,
                                   qreal devicePixelRatio) {
    // The generation check also covers a finished load that produced no image, so showing the same
    // missing file again does not start another attempt.
    if (key == key_ && allowedRoot == allowedRoot_ && (loading_ || !image_.isNull() || generation_ > 0)) {
        return;
    }
    key_ = key;
    allowedRoot_ = allowedRoot;
    startLoad(shownSize, devicePixelRatio);
}

void LearnPreviewImageLoader::resize(QSize shownSize, qreal devicePixelRatio) {
    // A larger display needs a larger decode; a smaller one scales the image down when drawn.
    if (!key_.path.isEmpty() && (shownSize.width() > loadedSize_.width() * 1.25 ||
                                 shownSize.height() > loadedSize_.height() * 1.25)) {
        startLoad(shownSize, devicePixelRatio);
    }
}

void LearnPreviewImageLoader::startLoad(QSize shownSize, qreal devicePixelRatio) {
    // Bumping the generation makes any load still running drop its result when it comes back.
    const quint64 generation = ++generation_;
    image_ = QImage();
    emit imageChanged();
    // The target is in device pixels: 400 × 300 at ratio 2 gives 800 × 600. loadedSize_ keeps the
    // logical size, so after an empty size any non-empty resize reloads.
    const QSize target = (shownSize.isEmpty() ? QSize(400, 300) : shownSize) * devicePixelRatio;
    loadedSize_ = shownSize;
    // With no path, no task is queued and the image stays null.
    if (key_.path.isEmpty()) {
        loading_ = false;
        return;
    }
    loading_ = true;
    async::publish(
        BackgroundWorker::shared().queue(), this,
        [path = key_.path, root = allowedRoot_, target]() -> QImage {
            if (!isReadablePreviewFile(path, root)) {
                return {};
            }
            try {
                ImageDecodeOptions options;
                options.minimumWidth = target.width();
                options.minimumHeight = target.height();
                QImage decoded = decodeImageFile(path, ImageOrientation::upright, options);
                if (decoded.isNull()) {
                    return {};
                }
                // The decode asks for at least the target size, and the scale then fits it inside
                // the target: 4000 × 3000 into 800 × 800 gives 800 × 600.
                return decoded.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } catch (const std::exception&) {
                return {};
            }
        },
        [generation, devicePixelRatio](LearnPreviewImageLoader& self, async::Outcome<QImage> outcome) {
            if (self.generation_ != generation) {
                return; // overtaken by a newer load
            }
            self.loading_ = false;
            // A failed outcome clears the image as well.
            self.image_ = outcome.isSuccess() ? outcome.value() : QImage();
            if (!self.image_.isNull()) {
                // Setting the ratio makes the image draw at its logical size.
                self.image_.setDevicePixelRatio(devicePixelRatio);
            }
            emit self.imageChanged();
        });
}

} // namespace tavrin

#include "moc_LearnPreviewImageLoader.cpp"
