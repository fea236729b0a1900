#pragma once

#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "core/Identifiers.h"
#include "learn/data/LearnDocument.h"
#include "learn/engine/MobileNetV3ModelService.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <optional>

namespace tavrin::test {

// The Error an operation throws, or none when it succeeds.
template <typename Fn>
std::optional<Error> errorOf(Fn&& operation) {
    try {
        operation();
    } catch (const Error& error) {
        return error;
    }
    return std::nullopt;
}

// An indexed file record of a file, with a new identifier.
inline LearnFileRecord learnFileRecord(const QString& path, LearnFileType type) {
    LearnFileRecord r;
    r.id = makeUuid();
    r.filePath = path;
    r.fileName = QFileInfo(path).fileName();
    r.fileExtension = QFileInfo(path).suffix().toLower();
    r.folderPath = QFileInfo(path).absolutePath();
    r.fileType = type;
    return r;
}

// For its lifetime the application's resources are an empty folder of its own (the embeddings
// are the grey-level fallback until a network is put there), and no network is loaded.
class EmbeddingResources {
public:
    explicit EmbeddingResources(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder_);
        setBundledResourceDirectoryOverride(folder_);
        MobileNetV3ModelService::unloadModelForTesting();
    }
    ~EmbeddingResources() {
        MobileNetV3ModelService::unloadModelForTesting();
        setBundledResourceDirectoryOverride(std::nullopt);
    }
    EmbeddingResources(const EmbeddingResources&) = delete;
    EmbeddingResources& operator=(const EmbeddingResources&) = delete;

    const QString& path() const { return folder_; }

private:
    QString folder_;
};

} // namespace tavrin::test
