#pragma once

#include "core/Error.h"
#include "import/MetadataEnginePayload.h"

#include <QString>
#include <mutex>
#include <optional>

namespace tavrin {

inline const QString kMetadataEngineLibraryFileName = QStringLiteral("libtavrin_metadata_engine.so");

class MetadataEngineBridgeError : public Error {
public:
    enum class Kind { libraryNotFound, symbolNotFound, engineUnavailable, extractionFailed, invalidPath, invalidResult };

    static MetadataEngineBridgeError libraryNotFound(const QString& path);
    static MetadataEngineBridgeError symbolNotFound(const QString& symbol);
    static MetadataEngineBridgeError engineUnavailable(const QString& message);
    static MetadataEngineBridgeError extractionFailed(const QString& message);
    static MetadataEngineBridgeError invalidPath();
    static MetadataEngineBridgeError invalidResult();

    Kind kind() const noexcept { return kind_; }
    // The path, entry-point name or message the case carries; empty for the others.
    const QString& detail() const noexcept { return detail_; }

private:
    MetadataEngineBridgeError(Kind kind, QString detail, const QString& description);

    Kind kind_;
    QString detail_;
};

// The loaded metadata-engine library and its one engine instance. Extractions may come from any
// thread; one at a time enters the library.
class MetadataEngineBridge {
public:
    // The library is only ever loaded from a fixed absolute place: the build tree's library
    // folder when the running program lies in the build tree, else the installed library folder
    // beside the program (<prefix>/lib/tavrin). Never the current directory or a search path.
    static QString defaultLibraryPath();

    // Loads the library at `libraryPath`, which must be absolute; a relative one is refused with
    // libraryNotFound carrying it as given. Throws MetadataEngineBridgeError.
    explicit MetadataEngineBridge(const QString& libraryPath = defaultLibraryPath());
    ~MetadataEngineBridge();
    MetadataEngineBridge(const MetadataEngineBridge&) = delete;
    MetadataEngineBridge& operator=(const MetadataEngineBridge&) = delete;

    // Throws MetadataEngineBridgeError.
    MetadataEnginePayload extractMetadata(const QString& filePath);

    const QString& libraryPath() const noexcept { return libraryPath_; }
    // The engine's own version text, absent when it reports none.
    std::optional<QString> version() const;

private:
    using EngineFreeFn = void (*)(void*);
    using ExtractMetadataFn = char* (*)(void*, const char*);
    using ExtractThumbnailFn = bool (*)(void*, const char*, const char*);
    using ExtractEmbeddedPreviewsFn = bool (*)(void*, const char*, const char*, const char*);
    using VersionFn = const char* (*)();
    using LastErrorMessageFn = const char* (*)();
    using StringFreeFn = void (*)(char*);
    using EngineNewFn = void* (*)();

    static QString locateLibrary(const QString& path);
    void* resolve(const char* name);
    std::optional<QString> engineLastError() const;

    void* libraryHandle_ = nullptr;
    QString libraryPath_;
    void* engineHandle_ = nullptr;
    EngineFreeFn engineFree_ = nullptr;
    ExtractMetadataFn extractMetadataFn_ = nullptr;
    ExtractThumbnailFn extractThumbnailFn_ = nullptr;
    ExtractEmbeddedPreviewsFn extractEmbeddedPreviewsFn_ = nullptr;
    VersionFn versionFn_ = nullptr;
    LastErrorMessageFn lastErrorMessage_ = nullptr;
    StringFreeFn stringFree_ = nullptr;
    std::mutex callLock_;
};

} // namespace tavrin
