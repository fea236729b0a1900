#include "learn/ui/CreativeInterpretationPreviewImage.h"

#include "widgets/Icons.h"
#include "widgets/SharedColors.h"

#include <QPainter>
#include <QResizeEvent>

namespace tavrin {

CreativeInterpretationPreviewImage::CreativeInterpretationPreviewImage(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&loader_, &LearnPreviewImageLoader::imageChanged, this, [this] {
        update();
        emit imageChanged();
    });
}

void CreativeInterpretationPreviewImage::setSource(const QString& path, const std::optional<QUuid>& reloadToken,
                                                   const QString& allowedRoot) {
    loader_.show(PreviewReloadKey{path, reloadToken}, allowedRoot, size(), devicePixelRatioF());
}

void CreativeInterpretationPreviewImage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    loader_.resize(event->size(), devicePixelRatioF());
}

void CreativeInterpretationPreviewImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QImage& image = loader_.image();
    if (image.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SharedColors::controlBackground());
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        const QPixmap symbol = Icons::pixmap(Icon::photo, 24, SharedColors::secondaryText(), devicePixelRatioF());
        painter.drawPixmap(rect().center() - QPoint(12, 12), symbol);
        return;
    }
    const QSizeF imageSize = image.deviceIndependentSize();
    const QSizeF fitted = imageSize.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2.0, (height() - fitted.height()) / 2.0), fitted);
    painter.drawImage(target, image);
}

} // namespace tavrin

#include "moc_CreativeInterpretationPreviewImage.cpp"
