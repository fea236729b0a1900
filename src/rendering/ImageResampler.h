#pragma once

#include <QImage>
#include <QSize>

// The one high-quality resampler of the application, and the flattening of any image to the
// 8-bit sRGB, alpha-free pixels that JPEG files hold.
namespace tavrin {

// The size of a w × h picture scaled to fit a square of maximumPixelSize, never enlarged:
// s = min(m/w, m/h, 1); each side rounded half away from zero and at least 1. An empty size
// for an empty picture or a maximum that is not a positive finite number.
QSize scaledSizeToFit(int width, int height, double maximumPixelSize);

// Resamples to exactly width × height: area averaging when shrinking, bicubic when enlarging.
// Accepts 8-bit RGB888, RGBX8888, RGBA8888 and RGBA8888_Premultiplied images and returns the
// same format; other formats are converted to RGB888 first. A null image when the target is
// empty or memory runs out. An image already at the size comes back sharing its pixels.
QImage resampleImage(QImage source, int width, int height);

// The picture as 8-bit sRGB without alpha (QImage::Format_RGB888) at width × height:
// converted from its colour space when it names another one, composited over black where it is
// transparent, and resampled when the size differs. A null image when that fails.
// An image that already is what is asked for is tagged sRGB in place when the caller hands it
// over (std::move), instead of copied to carry the tag.
QImage flattenImage(QImage source, int width, int height);

} // namespace tavrin
