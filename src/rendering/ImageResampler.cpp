/*
 * Computes fit-to-square sizes, resamples 8-bit pictures with OpenCV, and flattens any picture to
 * opaque sRGB RGB888. flattenImage converts the colour space and the pixel format first. It then
 * removes alpha, multiplying straight alpha into the colour or keeping premultiplied bytes as they
 * are. The opaque result goes to resampleImage, which wraps both QImage pixel buffers in cv::Mat
 * views and resizes straight into the output image.
 */
#include "rendering/ImageResampler.h"

#include <QColorSpace>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <utility>

namespace tavrin {

QSize scaledSizeToFit(int width, int height, double maximumPixelSize) {
    if (width < 1 || height < 1 || !std::isfinite(maximumPixelSize) || maximumPixelSize <= 0) {
        return {};
    }
    // Example: 4000 × 3000 into 1000 gives min(0.25, 0.333…) = 0.25, so 1000 × 750; the cap at 1.0
    // keeps a 640 × 480 picture at its own size.
    double scale = std::min(maximumPixelSize / width, maximumPixelSize / height);
    scale = std::min(scale, 1.0);
    const auto side = [scale](int length) {
        // The floor of 1 keeps thin pictures non-empty: 10000 × 3 into 100 scales the short side
        // to 0.03, which rounds to 0 and becomes 1.
        return std::max(static_cast<int>(std::round(scale * length)), 1);  // std::round: halves away from zero
    };
    return {side(width), side(height)};
}

QImage resampleImage(QImage source, int width, int height) {
    if (source.isNull() || width < 1 || height < 1) {
        return {};
    }
    QImage input = std::move(source);
    // The Mat channel count must match the bytes per pixel: three for RGB888, four for the
    // RGBX/RGBA formats.
    int type = CV_8UC3;
    switch (input.format()) {
    case QImage::Format_RGB888:
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        type = CV_8UC4;
        break;
    default:
        input = input.convertToFormat(QImage::Format_RGB888);
        if (input.isNull()) {
            return {};
        }
    }
    // Returns before allocating anything, so a picture already at the size comes back sharing its
    // pixels.
    if (input.width() == width && input.height() == height) {
        return input;
    }
    QImage output(width, height, input.format());
    if (output.isNull()) {
        return {};
    }
    // cv::Mat has no constructor for const data, hence the const_cast. The step is bytesPerLine
    // because QImage pads each row to a multiple of four bytes.
    const cv::Mat from(input.height(), input.width(), type, const_cast<uchar*>(input.constBits()),
                       static_cast<size_t>(input.bytesPerLine()));
    // With a destination of the right size and type, cv::resize does not reallocate, so the result
    // lands directly in output's pixels.
    cv::Mat to(height, width, type, output.bits(), static_cast<size_t>(output.bytesPerLine()));
    // A mixed change, such as wider but shorter, counts as enlarging and uses bicubic.
    const bool shrinking = width <= input.width() && height <= input.height();
    try {
        cv::resize(from, to, to.size(), 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_CUBIC);
    } catch (const cv::Exception&) {
        return {};
    }
    output.setColorSpace(input.colorSpace());
    return output;
}

QImage flattenImage(QImage source, int width, int height) {
    if (source.isNull() || width < 1 || height < 1) {
        return {};
    }
    QImage image = std::move(source);
    const QColorSpace srgb(QColorSpace::SRgb);
    // An image with no colour space is taken as sRGB and left unconverted.
    if (image.colorSpace().isValid() && image.colorSpace() != srgb) {
        image.convertToColorSpace(srgb);
    }
    if (image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_RGBX8888 &&
        image.format() != QImage::Format_RGBA8888 && image.format() != QImage::Format_RGBA8888_Premultiplied) {
        // Alpha images go to premultiplied, so that the later path only has to drop the fourth
        // byte.
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888_Premultiplied
                                                              : QImage::Format_RGB888);
    }
    if (image.isNull()) {
        return {};
    }
    if (image.format() == QImage::Format_RGB888) {
        // Handing the only reference on keeps tagging from copying the pixels.
        QImage result = resampleImage(std::move(image), width, height);
        if (!result.isNull() && result.colorSpace() != srgb) {
            result.setColorSpace(srgb);
        }
        return result;
    }
    // Drop alpha the way drawing onto an opaque black bitmap does: premultiplied colour stays.
    QImage opaque(image.width(), image.height(), QImage::Format_RGB888);
    if (opaque.isNull()) {
        return {};
    }
    if (image.format() == QImage::Format_RGBA8888) {
        for (int y = 0; y < image.height(); ++y) {
            const uchar* s = image.constScanLine(y);
            uchar* d = opaque.scanLine(y);
            for (int x = 0; x < image.width(); ++x, s += 4, d += 3) {
                // Straight alpha is multiplied in with rounding: a colour byte of 200 at alpha 128
                // gives (25600 + 127) / 255 = 100.
                const unsigned a = s[3];
                d[0] = static_cast<uchar>((s[0] * a + 127) / 255);
                d[1] = static_cast<uchar>((s[1] * a + 127) / 255);
                d[2] = static_cast<uchar>((s[2] * a + 127) / 255);
            }
        }
    } else {
        // Premultiplied (or no) alpha: the colour bytes as they are, through OpenCV's vector code
        // (a full-size render's files are made from such a picture).
        const cv::Mat in(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                         static_cast<size_t>(image.bytesPerLine()));
        cv::Mat out(opaque.height(), opaque.width(), CV_8UC3, opaque.bits(), static_cast<size_t>(opaque.bytesPerLine()));
        // COLOR_RGBA2RGB drops the fourth byte, which is the alpha of premultiplied pixels and the
        // padding of RGBX.
        cv::cvtColor(in, out, cv::COLOR_RGBA2RGB);
    }
    // Drops this reference to the four-byte pixels before resampleImage allocates the output.
    image = QImage();
    QImage result = resampleImage(std::move(opaque), width, height);
    if (!result.isNull()) {
        // Always sRGB here: the colour was converted above, or the picture had no colour space.
        result.setColorSpace(srgb);
    }
    return result;
}

} // namespace tavrin
