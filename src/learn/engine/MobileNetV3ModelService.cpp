#include "learn/engine/MobileNetV3ModelService.h"

#include "catalog/StorageLayout.h"
#include "rendering/ImageDecoding.h"
#include "rendering/ImageResampler.h"

#include <QFile>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

namespace tavrin {

// MARK: Errors

MobileNetV3ModelServiceError::MobileNetV3ModelServiceError(Code code, const QString& description)
    : Error(kMobileNetV3ErrorDomain, static_cast<int>(code), description) {}

MobileNetV3ModelServiceError MobileNetV3ModelServiceError::imageDecodingFailed(const QString& path) {
    return {Code::imageDecodingFailed, QStringLiteral("Unable to decode image at %1.").arg(path)};
}
MobileNetV3ModelServiceError MobileNetV3ModelServiceError::embeddingMissing() {
    return {Code::embeddingMissing, QStringLiteral("MobileNetV3-Small did not return an embedding.")};
}
MobileNetV3ModelServiceError MobileNetV3ModelServiceError::resizeContextUnavailable() {
    return {Code::resizeContextUnavailable, QStringLiteral("Unable to create a resize context.")};
}
MobileNetV3ModelServiceError MobileNetV3ModelServiceError::resizeFailed() {
    return {Code::resizeFailed, QStringLiteral("Unable to resize image for MobileNetV3-Small.")};
}
MobileNetV3ModelServiceError MobileNetV3ModelServiceError::inputAllocationFailed() {
    return {Code::inputAllocationFailed, QStringLiteral("Unable to allocate a pixel buffer for MobileNetV3-Small.")};
}

MobileNetV3RuntimeError::MobileNetV3RuntimeError(int code, const QString& description)
    : Error(QStringLiteral("OpenCV"), code, description) {}

namespace {

MobileNetV3RuntimeError runtimeError(const cv::Exception& error) {
    return MobileNetV3RuntimeError(error.code, QString::fromStdString(error.msg).trimmed());
}

// The process's network: loaded once, kept until the process ends.
struct ModelSlot {
    std::mutex lock;
    std::shared_ptr<const LoadedEmbeddingModel> model;
    std::atomic<int> loads{0};
};

ModelSlot& modelSlot() {
    static ModelSlot slot;
    return slot;
}

} // namespace

// MARK: Loaded network

struct LoadedEmbeddingModel::Impl {
    mutable std::mutex runLock;
    mutable cv::dnn::Net net;
    bool hasEmbeddingOutput = false;
};

LoadedEmbeddingModel::LoadedEmbeddingModel(QString filePath, std::unique_ptr<Impl> impl)
    : filePath_(std::move(filePath)), impl_(std::move(impl)) {}

LoadedEmbeddingModel::~LoadedEmbeddingModel() = default;

Embedding LoadedEmbeddingModel::predict(const std::vector<float>& input) const {
    if (!impl_->hasEmbeddingOutput) {
        throw MobileNetV3ModelServiceError::embeddingMissing();
    }
    const int side = MobileNetV3ModelService::inputSide;
    if (input.size() != size_t(3) * side * side) {
        throw MobileNetV3ModelServiceError::inputAllocationFailed();
    }
    const int shape[] = {1, 3, side, side};
    cv::Mat output;
    try {
        cv::Mat blob(4, shape, CV_32F);
        std::memcpy(blob.ptr<float>(), input.data(), input.size() * sizeof(float));
        std::lock_guard lock(impl_->runLock);
        impl_->net.setInput(blob, MobileNetV3ModelService::inputName.toStdString());
        output = impl_->net.forward(MobileNetV3ModelService::outputName.toStdString()).clone();
    } catch (const cv::Exception& error) {
        throw runtimeError(error);
    }
    if (output.empty()) {
        return {};
    }
    if (output.depth() != CV_32F) {
        output.convertTo(output, CV_32F);
    }
    if (!output.isContinuous()) {
        output = output.clone();
    }
    const float* values = output.ptr<float>();
    return Embedding(values, values + output.total() * size_t(output.channels()));
}

// MARK: Service

std::shared_ptr<const LoadedEmbeddingModel> MobileNetV3ModelService::loadModel() {
    ModelSlot& slot = modelSlot();
    std::lock_guard lock(slot.lock);
    if (slot.model) {
        return slot.model;
    }
    const QString path = bundledResourceFilePath(modelResourceName, modelResourceExtension);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileSystemError(EIO, QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    auto impl = std::make_unique<LoadedEmbeddingModel::Impl>();
    try {
        impl->net = cv::dnn::readNetFromONNX(bytes.constData(), size_t(bytes.size()));
        if (impl->net.empty()) {
            throw MobileNetV3RuntimeError(cv::Error::StsError, QStringLiteral("The network in %1 is empty.").arg(path));
        }
        impl->net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        impl->net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        impl->hasEmbeddingOutput = impl->net.getLayerId(outputName.toStdString()) >= 0;
    } catch (const cv::Exception& error) {
        throw runtimeError(error);
    }
    slot.model = std::shared_ptr<const LoadedEmbeddingModel>(new LoadedEmbeddingModel(path, std::move(impl)));
    slot.loads.fetch_add(1);
    return slot.model;
}

int MobileNetV3ModelService::modelLoadCount() {
    return modelSlot().loads.load();
}

void MobileNetV3ModelService::unloadModelForTesting() {
    ModelSlot& slot = modelSlot();
    std::lock_guard lock(slot.lock);
    slot.model.reset();
    slot.loads.store(0);
}

Embedding MobileNetV3ModelService::embedImageFile(const QString& path) const {
    QImage image;
    try {
        // Both sides stay at least the network's input size, so a large JPEG may be decoded at a
        // fraction of its size: the picture is scaled down to the input square anyway.
        const ImageHeader header = readImageHeader(path, ImageOrientation::asStored);
        ImageDecodeOptions options;
        const int shorter = std::min(header.width, header.height);
        if (shorter > inputSide) {
            const double scale = double(inputSide) / shorter;
            options.minimumWidth = int(std::ceil(header.width * scale));
            options.minimumHeight = int(std::ceil(header.height * scale));
        }
        image = decodeImageFile(path, ImageOrientation::asStored, options);
    } catch (const ImageDecodingError&) {
        throw MobileNetV3ModelServiceError::imageDecodingFailed(path);
    } catch (const std::bad_alloc&) {
        throw MobileNetV3ModelServiceError::imageDecodingFailed(path);
    }
    if (image.isNull()) {
        throw MobileNetV3ModelServiceError::imageDecodingFailed(path);
    }
    return embedding(image);
}

Embedding MobileNetV3ModelService::embedding(const QImage& image) const {
    std::shared_ptr<const LoadedEmbeddingModel> model;
    try {
        model = loadModel();
    } catch (const std::exception&) {
        // No usable network: the grey-level thumbnail serves, and the next call tries again.
        return fallbackEmbedding(image);
    }
    return model->predict(inputTensor(resizedImage(image, inputSide)));
}

QImage MobileNetV3ModelService::resizedImage(const QImage& image, int side) {
    side = std::max(side, 1);
    if (image.isNull()) {
        throw MobileNetV3ModelServiceError::resizeContextUnavailable();
    }
    QImage resized;
    try {
        resized = flattenImage(image, side, side);
    } catch (const std::bad_alloc&) {
        throw MobileNetV3ModelServiceError::resizeContextUnavailable();
    }
    if (resized.isNull() || resized.width() != side || resized.height() != side) {
        throw MobileNetV3ModelServiceError::resizeFailed();
    }
    return resized;
}

std::vector<float> MobileNetV3ModelService::inputTensor(const QImage& resized) {
    const QImage rgb = resized.format() == QImage::Format_RGB888 ? resized : resized.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) {
        throw MobileNetV3ModelServiceError::inputAllocationFailed();
    }
    const size_t plane = size_t(rgb.width()) * size_t(rgb.height());
    std::vector<float> tensor;
    try {
        tensor.resize(plane * 3);
    } catch (const std::bad_alloc&) {
        throw MobileNetV3ModelServiceError::inputAllocationFailed();
    }
    size_t i = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* px = rgb.constScanLine(y);
        for (int x = 0; x < rgb.width(); ++x, px += 3, ++i) {
            tensor[i] = px[0] / 255.0f;
            tensor[plane + i] = px[1] / 255.0f;
            tensor[2 * plane + i] = px[2] / 255.0f;
        }
    }
    return tensor;
}

Embedding MobileNetV3ModelService::fallbackEmbedding(const QImage& image) {
    QImage small;
    try {
        small = resizedImage(image, fallbackSide);
    } catch (const Error&) {
        return {};
    }
    Embedding values;
    values.reserve(size_t(fallbackSide) * fallbackSide);
    for (int y = 0; y < small.height(); ++y) {
        const uchar* px = small.constScanLine(y);
        for (int x = 0; x < small.width(); ++x, px += 3) {
            const float r = float(px[0]) / 255.0f;
            const float g = float(px[1]) / 255.0f;
            const float b = float(px[2]) / 255.0f;
            values.push_back(b * 0.114f + (g * 0.587f + r * 0.299f));
        }
    }
    return values;
}

double MobileNetV3ModelService::similarityScore(const Embedding& a, const Embedding& b) {
    if (a.empty() || a.size() != b.size()) {
        return 0;
    }
    double dot = 0;
    double squaresA = 0;
    double squaresB = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double x = a[i];
        const double y = b[i];
        dot += x * y;
        squaresA += x * x;
        squaresB += y * y;
    }
    const double normA = std::sqrt(squaresA);
    const double normB = std::sqrt(squaresB);
    if (!(normA > 0) || !(normB > 0)) {
        return 0;
    }
    const double s = (dot / (normA * normB) + 1) * 0.5;
    if (s >= 1) {
        return 100;
    }
    // A NaN (from infinite values) passes through, as the callers expect.
    return (s < 0 ? 0.0 : s) * 100;
}

} // namespace tavrin
