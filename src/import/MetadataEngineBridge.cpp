/*
 * Loads the metadata engine's shared library from an absolute path, binds its entry points,
 * creates one engine instance and turns the engine's JSON text into a MetadataEnginePayload. The
 * constructor must bind every named entry point before it creates the engine; if any step fails it
 * closes the library again. Extractions go through one mutex, and the library's own strings are
 * copied and handed back to it before decoding. Each failure becomes a MetadataEngineBridgeError
 * whose kind says which step failed and whose detail holds the path, entry-point name or engine
 * message.
 */
#include "import/MetadataEngineBridge.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace tavrin {

namespace {

const QString kBridgeErrorDomain = QStringLiteral("TavrinApp.MetadataEngineBridge");

} // namespace

MetadataEngineBridgeError::MetadataEngineBridgeError(Kind kind, QString detail, const QString& description)
    : Error(kBridgeErrorDomain, static_cast<int>(kind), description), kind_(kind), detail_(std::move(detail)) {}

// The path goes into both the detail and the description, so callers can tell which location was
// refused.
MetadataEngineBridgeError MetadataEngineBridgeError::libraryNotFound(const QString& path) {
    return {Kind::libraryNotFound, path, QStringLiteral("Failed to load the metadata bridge at path: %1.").arg(path)};
}

MetadataEngineBridgeError MetadataEngineBridgeError::symbolNotFound(const QString& symbol) {
    return {Kind::symbolNotFound, symbol,
            QStringLiteral("The metadata bridge is missing the %1 symbol.").arg(symbol)};
}

// The engine's message is both detail and description; callers supply a fallback when the engine
// reports none.
MetadataEngineBridgeError MetadataEngineBridgeError::engineUnavailable(const QString& message) {
    return {Kind::engineUnavailable, message, message};
}

MetadataEngineBridgeError MetadataEngineBridgeError::extractionFailed(const QString& message) {
    return {Kind::extractionFailed, message, message};
}

MetadataEngineBridgeError MetadataEngineBridgeError::invalidPath() {
    return {Kind::invalidPath, QString(), QStringLiteral("The supplied path is invalid.")};
}

MetadataEngineBridgeError MetadataEngineBridgeError::invalidResult() {
    return {Kind::invalidResult, QString(), QStringLiteral("The metadata bridge returned an invalid result.")};
}

QString MetadataEngineBridge::defaultLibraryPath() {
    // Both sides are canonical, so symlinks and ".." segments cannot make a build-tree program
    // look installed or the reverse. A build tree that does not exist yields an empty path, which
    // skips the first branch.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString buildTree = QFileInfo(QStringLiteral(TAVRIN_BUILD_TREE_DIR)).canonicalFilePath();
    // The trailing slash keeps a sibling folder whose name merely begins with the build tree's
    // name from matching.
    if (!buildTree.isEmpty() && executable.startsWith(buildTree + QLatin1Char('/'))) {
        return QStringLiteral(TAVRIN_ENGINE_BUILD_DIR) + QLatin1Char('/') + kMetadataEngineLibraryFileName;
    }
    const QString executableDir = QFileInfo(executable).absolutePath();
    return QDir::cleanPath(executableDir + QStringLiteral("/../") + QStringLiteral(TAVRIN_ENGINE_INSTALL_DIR) +
                           QLatin1Char('/') + kMetadataEngineLibraryFileName);
}

QString MetadataEngineBridge::locateLibrary(const QString& path) {
    // Only an absolute path to an existing file: a relative one would let the working directory
    // decide which code the process runs.
    if (!QDir::isAbsolutePath(path) || !QFileInfo(path).isFile()) {
        throw MetadataEngineBridgeError::libraryNotFound(path);
    }
    return path;
}

void* MetadataEngineBridge::resolve(const char* name) {
    // A null result is the only failure test, so a symbol whose value is genuinely null would also
    // be reported as missing.
    void* symbol = dlsym(libraryHandle_, name);
    if (symbol == nullptr) {
        throw MetadataEngineBridgeError::symbolNotFound(QString::fromLatin1(name));
    }
    return symbol;
}

MetadataEngineBridge::MetadataEngineBridge(const QString& libraryPath) {
    const QString located = locateLibrary(libraryPath);
    // RTLD_NOW makes unresolved dependencies fail here rather than at a later call, and RTLD_LOCAL
    // keeps the library's symbols away from other libraries loaded afterwards.
    libraryHandle_ = dlopen(QFile::encodeName(located).constData(), RTLD_NOW | RTLD_LOCAL);
    if (libraryHandle_ == nullptr) {
        throw MetadataEngineBridgeError::libraryNotFound(located);
    }
    libraryPath_ = located;
    try {
        engineFree_ = reinterpret_cast<EngineFreeFn>(resolve("tavrin_macos_lib_free"));
        extractMetadataFn_ = reinterpret_cast<ExtractMetadataFn>(resolve("tavrin_macos_lib_extract_metadata"));
        extractThumbnailFn_ =
            reinterpret_cast<ExtractThumbnailFn>(resolve("tavrin_macos_lib_extract_embedded_thumbnail"));
        extractEmbeddedPreviewsFn_ =
            reinterpret_cast<ExtractEmbeddedPreviewsFn>(resolve("tavrin_macos_lib_extract_embedded_previews"));
        versionFn_ = reinterpret_cast<VersionFn>(resolve("tavrin_macos_lib_version"));
        // The last-error entry point is bound before the engine is created, because a failed
        // creation reads its message.
        lastErrorMessage_ = reinterpret_cast<LastErrorMessageFn>(resolve("tavrin_last_error_message"));
        stringFree_ = reinterpret_cast<StringFreeFn>(resolve("tavrin_string_free"));
        const auto engineNew = reinterpret_cast<EngineNewFn>(resolve("tavrin_macos_lib_new"));
        engineHandle_ = engineNew();
        if (engineHandle_ == nullptr) {
            throw MetadataEngineBridgeError::engineUnavailable(
                engineLastError().value_or(QStringLiteral("The metadata bridge failed to initialise.")));
        }
    } catch (...) {
        // A half-made bridge keeps nothing open.
        dlclose(libraryHandle_);
        libraryHandle_ = nullptr;
        throw;
    }
}

MetadataEngineBridge::~MetadataEngineBridge() {
    if (engineHandle_ != nullptr) {
        // The engine is freed before the library closes, since the free function lives in that
        // library.
        engineFree_(engineHandle_);
    }
    if (libraryHandle_ != nullptr) {
        dlclose(libraryHandle_);
    }
}

std::optional<QString> MetadataEngineBridge::engineLastError() const {
    // The text is copied into a QString and is not passed to stringFree_ here.
    const char* message = lastErrorMessage_();
    if (message == nullptr) {
        return std::nullopt;
    }
    return QString::fromUtf8(message);
}

std::optional<QString> MetadataEngineBridge::version() const {
    const char* text = versionFn_();
    if (text == nullptr) {
        return std::nullopt;
    }
    return QString::fromUtf8(text);
}

MetadataEnginePayload MetadataEngineBridge::extractMetadata(const QString& filePath) {
    // The engine's last-error text is also read while this lock is held, so no other extraction
    // through this bridge can replace it in between.
    const std::lock_guard lock(callLock_);
    const QByteArray path = filePath.toUtf8();
    char* result = extractMetadataFn_(engineHandle_, path.constData());
    if (result == nullptr) {
        throw MetadataEngineBridgeError::extractionFailed(
            engineLastError().value_or(QStringLiteral("metadata extraction failed")));
    }
    // The text goes back to the library whatever the decoding says.
    const QByteArray text(result);
    stringFree_(result);
    try {
        return MetadataEnginePayload::fromJsonText(text);
    } catch (const DecodingError&) {
        // Only decoding failures become invalidResult; any other exception from decoding passes
        // through unchanged.
        throw MetadataEngineBridgeError::invalidResult();
    }
}

} // namespace tavrin
