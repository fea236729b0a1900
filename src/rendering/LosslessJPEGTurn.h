#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

namespace tavrin {

// Turns baseline JPEGs upright by their EXIF orientation without decoding their pictures, with
// buffers kept from one file to the next: a camera's 24 MP file needs some 70 MB of coded blocks,
// and a fresh allocation of that size costs more in page faults and zeroing than the turn itself.
// The turned picture's blocks are made a strip at a time as the encoder asks for them, so only
// the source's blocks are held whole.
//
// The bytes are those of libjpeg-turbo's lossless transform with exact edges and no metadata
// copied: layouts this class does not turn itself (other than 3-component YCbCr with chroma at
// half or full resolution) go through that transform.
//
// One workspace serves one thread at a time; its memory stays until it is destroyed.
class LosslessJPEGTurn final {
public:
    LosslessJPEGTurn();
    ~LosslessJPEGTurn();
    LosslessJPEGTurn(const LosslessJPEGTurn&) = delete;
    LosslessJPEGTurn& operator=(const LosslessJPEGTurn&) = delete;

    // Reads a file into the workspace's input buffer, which the returned array shares: it stays
    // valid until the next call on this workspace. Throws ImageDecodingError like readImageFile.
    QByteArray readFile(const QString& path);

    // The JPEG turned upright by the EXIF orientation (2…8); the returned bytes stay valid until
    // the next call on this workspace. Empty when the turn cannot be exact (sides that are not
    // whole coding blocks along a mirrored axis) or the data has a fault, with any warning
    // counting as a fault.
    struct Bytes {
        const char* data = nullptr;
        qsizetype size = 0;
        bool isEmpty() const { return size == 0; }
    };
    Bytes turnUpright(const QByteArray& jpeg, int orientation);

    // The bytes the workspace holds now, for tests and memory figures.
    size_t reservedBytes() const;

    struct Buffers;

private:
    std::unique_ptr<Buffers> buffers_;
};

} // namespace tavrin
