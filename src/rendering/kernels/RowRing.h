#pragma once

#include <cstddef>
#include <vector>

namespace tavrin {

// The rows of a vertical window kept while a neighbourhood kernel walks down a band of rows:
// row yy (which may lie beyond the image; the producer clamps it) lives in slot yy mod count.
class RowRing {
public:
    void reset(int radius, size_t rowFloats) {
        count_ = 2 * radius + 1;
        rowFloats_ = rowFloats;
        storage_.resize(static_cast<size_t>(count_) * rowFloats);
    }

    float* row(int unclampedRow) {
        const int slot = ((unclampedRow % count_) + count_) % count_;
        return storage_.data() + static_cast<size_t>(slot) * rowFloats_;
    }

private:
    int count_ = 1;
    size_t rowFloats_ = 0;
    std::vector<float> storage_;
};

} // namespace tavrin
