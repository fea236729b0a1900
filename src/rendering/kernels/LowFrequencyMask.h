#pragma once

#include "rendering/kernels/RgbaImage.h"

#include <vector>

namespace tavrin {

// The tone pass's low-frequency image: the luma (0.2125, 0.7154, 0.0721) of the input, extended
// beyond its borders by its edge pixels and blurred by a Gaussian of standard deviation `sigma`
// pixels. A direct blur of σ = 80 would read 481 taps per pixel and direction; instead the
// extended image is box-averaged into cells of `factor` pixels, the cell grid is blurred by the
// Gaussian that leaves the total variance at σ², and rows are read back by bilinear
// interpolation. The result stays well within 1 % of the direct blur.
class LowFrequencyMask {
public:
    // Builds the blurred cell grid; rows of the mask are then produced on demand.
    LowFrequencyMask(ConstImageView input, double sigma, int threads);

    int width() const { return width_; }
    int height() const { return height_; }

    // The mask's row y (width() floats). A checkpoint of the row work's cancellation.
    void row(int y, float* out) const;

    // Luma weights of the desaturation, as the colour-controls filter uses them.
    static constexpr float kRedWeight = 0.2125f;
    static constexpr float kGreenWeight = 0.7154f;
    static constexpr float kBlueWeight = 0.0721f;

private:
    int width_ = 0;
    int height_ = 0;
    int factor_ = 1;
    int cellsAcross_ = 0;
    int cellsDown_ = 0;
    int margin_ = 0; // cells kept beyond each border of the blurred grid
    int gridWidth_ = 0; // cellsAcross_ + 2 * margin_
    // Pooled: a render makes a mask every time, and a grid in fresh memory costs a megabyte of
    // first touches.
    PooledBuffer grid_;
    std::vector<int> columnCell_; // per pixel column: left cell of its interpolation
    std::vector<float> columnWeight_; // per pixel column: weight of the right cell
};

} // namespace tavrin
