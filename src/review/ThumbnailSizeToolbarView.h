#pragma once

#include <QWidget>

class QLabel;

namespace tavrin {

class TavrinSlider;

// "Thumbnail size" and a slider from 140 to 260 in steps of 2, which reports every value the
// user drags it to, so the grid follows the drag.
class ThumbnailSizeToolbarView : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumSize = 140;
    static constexpr double maximumSize = 260;
    static constexpr double sizeStep = 2;
    static constexpr int sliderWidth = 180;
    static constexpr int sliderHeight = 28;

    explicit ThumbnailSizeToolbarView(double thumbnailSize, QWidget* parent = nullptr);

    // The owner's size; emits nothing.
    void setThumbnailSize(double size);
    TavrinSlider* slider() const { return slider_; }
    QLabel* titleLabel() const { return title_; }

signals:
    void thumbnailSizeChanged(double size);

private:
    QLabel* title_;
    TavrinSlider* slider_;
};

} // namespace tavrin
