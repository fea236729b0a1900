#pragma once

#include "core/Error.h"

#include <QImage>
#include <QString>
#include <memory>
#include <vector>

// Image embeddings for the Learn engine: an ONNX network run through OpenCV's dnn module, or,
// when no network is installed, a 16 × 16 grey-level thumbnail of the image.
namespace tavrin {

// A list of 32-bit floats. The network's embeddings and the fallback's (256 values) differ in
// length and are never comparable.
using Embedding = std::vector<float>;

inline const QString kMobileNetV3ErrorDomain = QStringLiteral("TavrinApp.MobileNetV3Small");

// Failures of the embedding service, domain "TavrinApp.MobileNetV3Small"; the code is the case's
// number. Failures of the network itself (loading, a prediction) are MobileNetV3RuntimeError.
class MobileNetV3ModelServiceError : public Error {
public:
    enum class Code {
        imageDecodingFailed = 1,
        embeddingMissing = 2,
        resizeContextUnavailable = 3,
        resizeFailed = 4,
        inputAllocationFailed = 5,
        inputBaseAddressUnavailable = 6,
        inputContextUnavailable = 7,
    };

    static MobileNetV3ModelServiceError imageDecodingFailed(const QString& path);
    static MobileNetV3ModelServiceError embeddingMissing();
    static MobileNetV3ModelServiceError resizeContextUnavailable();
    static MobileNetV3ModelServiceError resizeFailed();
    static MobileNetV3ModelServiceError inputAllocationFailed();

private:
    MobileNetV3ModelServiceError(Code code, const QString& description);
};

// OpenCV's own failure while reading the network or running a prediction, passed on with
// OpenCV's code and message (domain "OpenCV").
class MobileNetV3RuntimeError : public Error {
public:
    MobileNetV3RuntimeError(int code, const QString& description);
};

// The network of the process, loaded once. Predictions run one at a time: an OpenCV network
// keeps per-run state and is not safe to share between concurrent runs.
class LoadedEmbeddingModel {
public:
    ~LoadedEmbeddingModel();
    LoadedEmbeddingModel(const LoadedEmbeddingModel&) = delete;
    LoadedEmbeddingModel& operator=(const LoadedEmbeddingModel&) = delete;

    // The file the network was read from.
    const QString& filePath() const { return filePath_; }

    // Runs the network on a 1 × 3 × 224 × 224 input (see MobileNetV3ModelService::inputTensor) and
    // returns its "embedding" output element by element in linear order. Throws
    // embeddingMissing when the network has no output of that name, MobileNetV3RuntimeError when
    // the prediction fails.
    Embedding predict(const std::vector<float>& input) const;

private:
    friend class MobileNetV3ModelService;
    struct Impl;
    LoadedEmbeddingModel(QString filePath, std::unique_ptr<Impl> impl);

    QString filePath_;
    std::unique_ptr<Impl> impl_;
};

// A value without stored state; every instance shares the process's one loaded network. Any
// operation may run on any thread.
//
// The network is the resource "MobileNetV3Small.onnx": one input "image", a float tensor
// 1 × 3 × 224 × 224 holding the picture's red, green and blue planes (top row first) as sRGB
// values 0…1, stretched to the square; one output "embedding", read in linear order. A network
// that wants another normalisation carries it as its first layers.
class MobileNetV3ModelService {
public:
    static inline const QString modelResourceName = QStringLiteral("MobileNetV3Small");
    static inline const QString modelResourceExtension = QStringLiteral("onnx");
    static inline const QString inputName = QStringLiteral("image");
    static inline const QString outputName = QStringLiteral("embedding");
    static constexpr int inputSide = 224;
    static constexpr int fallbackSide = 16;

    // The embedding of the picture in an image file, as stored (no orientation applied). Throws
    // code 1 when the file cannot be decoded, and what `embedding` throws.
    Embedding embedImageFile(const QString& path) const;

    // The network's embedding of the picture; the fallback embedding when the network cannot be
    // loaded (that failure is not reported, and the next call tries again). Throws codes 2 to 5
    // and MobileNetV3RuntimeError.
    Embedding embedding(const QImage& image) const;

    // 0…100 from the cosine of two embeddings: (cos + 1) / 2 as a percentage. 0 when either is
    // empty, their lengths differ, or either has no length.
    static double similarityScore(const Embedding& a, const Embedding& b);

    // The process's network, read and kept on the first successful call; concurrent first
    // callers wait for one load. A failure keeps nothing, so the next call tries again. Throws the
    // resource lookup's errors (domain "TavrinApp", codes 2 and 3) and MobileNetV3RuntimeError.
    static std::shared_ptr<const LoadedEmbeddingModel> loadModel();

    // The picture stretched (not cropped) to side × side, 8-bit sRGB without alpha (transparent
    // parts over black). side below 1 counts as 1. Throws codes 3 and 4.
    static QImage resizedImage(const QImage& image, int side);

    // The network's input for a picture already at its input size: three planes of floats 0…1.
    // Throws code 5.
    static std::vector<float> inputTensor(const QImage& resized);

    // 256 grey levels of the picture at 16 × 16, row by row from the top:
    // B/255 · 0.114 + (G/255 · 0.587 + R/255 · 0.299) in single precision. Empty when the
    // picture cannot be scaled; never throws.
    static Embedding fallbackEmbedding(const QImage& image);

    // How many times a network has been read in this process; for diagnostics and tests.
    static int modelLoadCount();
    // Forgets the loaded network, so that the next call reads the resource again. Tests only:
    // nothing in the application unloads the network.
    static void unloadModelForTesting();
};

} // namespace tavrin
