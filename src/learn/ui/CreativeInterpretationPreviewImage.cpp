#include "learn/ui/CreativeInterpretationPreviewImage.h"

#include "core/Async.h"
#include "rendering/BackgroundWorker.h"
#include "rendering/ImageDecoding.h"
#include "widgets/Icons.h"
#include "widgets/SharedColors.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QResizeEvent>

namespace tavrin {

size_t qHash(const PreviewReloadKey& key, size_t seed) noexcept {
    seed = ::qHash(key.path, seed);
    return key.reloadToken ? ::qHash(*key.reloadToken, ::qHash(1, seed)) : ::qHash(0, seed);
}

CreativeInterpretationPreviewImage::CreativeInterpretationPreviewImage(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CreativeInterpretationPreviewImage::setSource(const QString& path, const std::optional<QUuid>& reloadToken,
                                                   const QString& allowedRoot) {
    const PreviewReloadKey key{path, reloadToken};
    if (key == key_ && allowedRoot == allowedRoot_ && (loading_ || !image_.isNull() || generation_ > 0)) {
        return;
    }
    key_ = key;
    allowedRoot_ = allowedRoot;
    startLoad();
}

bool CreativeInterpretationPreviewImage::isReadablePreviewFile(const QString& path, const QString& allowedRoot) {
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
    const QString root = QFileInfo(allowedRoot).canonicalFilePath();
    const QString real = info.canonicalFilePath();
    return !root.isEmpty() && real.startsWith(root + QLatin1Char('/'));
}

void CreativeInterpretationPreviewImage::startLoad() {
    const quint64 generation = ++generation_;
    image_ = QImage();
    update();
    emit imageChanged();
    const QSize target = (size().isEmpty() ? QSize(400, 300) : size()) * devicePixelRatioF();
    loadedSize_ = size();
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
                return decoded.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } catch (const std::exception&) {
                return {};
            }
        },
        [generation](CreativeInterpretationPreviewImage& self, async::Outcome<QImage> outcome) {
            if (self.generation_ != generation) {
                return; // overtaken by a newer load
            }
            self.loading_ = false;
            self.image_ = outcome.isSuccess() ? outcome.value() : QImage();
            if (!self.image_.isNull()) {
                self.image_.setDevicePixelRatio(self.devicePixelRatioF());
            }
            self.update();
            emit self.imageChanged();
        });
}

void CreativeInterpretationPreviewImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A larger display needs a larger decode; a smaller one scales the image down when drawn.
    const QSize grown = event->size();
    if (!key_.path.isEmpty() && (grown.width() > loadedSize_.width() * 1.25 || grown.height() > loadedSize_.height() * 1.25)) {
        startLoad();
    }
}

void CreativeInterpretationPreviewImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image_.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SharedColors::controlBackground());
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        const QPixmap symbol = Icons::pixmap(Icon::photo, 24, SharedColors::secondaryText(), devicePixelRatioF());
        painter.drawPixmap(rect().center() - QPoint(12, 12), symbol);
        return;
    }
    const QSizeF imageSize = image_.deviceIndependentSize();
    const QSizeF fitted = imageSize.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
    painter.drawImage(target, image_);
}

} // namespace tavrin

#include "moc_CreativeInterpretationPreviewImage.cpp"
