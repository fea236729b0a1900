// The exported C entry points. No C++ exception may cross this boundary: every entry point
// catches everything and reports through the calling thread's last-error message.
#include "tavrin_metadata_engine.h"

#include "EngineJsonWriter.h"
#include "MetadataExtraction.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <pthread.h>
#include <string>

struct TavrinMetadataEngine {
    unsigned magic = 0x54415652;  // catches a stray or freed pointer before it reaches Exiv2
};

namespace {

// The last error of each thread, in a POSIX thread-specific slot rather than C++ thread_local:
// dynamic TLS of a dlopen'ed library trips up leak checkers that scan thread storage.
struct ThreadError {
    std::string text;
    bool isSet = false;
};

pthread_key_t errorKey() {
    static pthread_key_t key;
    static std::once_flag once;
    std::call_once(once, [] { pthread_key_create(&key, [](void* slot) { delete static_cast<ThreadError*>(slot); }); });
    return key;
}

ThreadError* threadError(bool create) noexcept {
    const pthread_key_t key = errorKey();
    auto* slot = static_cast<ThreadError*>(pthread_getspecific(key));
    if (slot == nullptr && create) {
        slot = new (std::nothrow) ThreadError;
        if (slot != nullptr && pthread_setspecific(key, slot) != 0) {
            delete slot;
            slot = nullptr;
        }
    }
    return slot;
}

void clearError() noexcept {
    if (ThreadError* slot = threadError(false)) {
        slot->isSet = false;
        slot->text.clear();
    }
}

void setError(const char* message) noexcept {
    ThreadError* slot = threadError(true);
    if (slot == nullptr) {
        return;
    }
    try {
        // Messages name file paths, which need not be UTF-8; the interface promises UTF-8.
        slot->text = tavrin::engine::cleanText(message);
        slot->isSet = true;
    } catch (...) {
        slot->isSet = false;
    }
}

void setCurrentExceptionError(const char* operation) noexcept {
    try {
        throw;
    } catch (const tavrin::engine::EngineFailure& error) {
        setError(error.what());
    } catch (const std::exception& error) {
        try {
            setError((std::string(operation) + ": " + tavrin::engine::cleanText(error.what())).c_str());
        } catch (...) {
            setError(operation);
        }
    } catch (...) {
        setError(operation);
    }
}

bool validArguments(const TavrinMetadataEngine* engine, const char* path) {
    if (engine == nullptr || engine->magic != TavrinMetadataEngine{}.magic) {
        setError("invalid engine");
        return false;
    }
    if (path == nullptr || *path == '\0') {
        setError("invalid path");
        return false;
    }
    return true;
}

char* copyText(const std::string& text) {
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

extern "C" {

TavrinMetadataEngine* tavrin_macos_lib_new(void) {
    clearError();
    try {
        tavrin::engine::initializeMetadataLibraries();
        return new TavrinMetadataEngine;
    } catch (...) {
        setCurrentExceptionError("metadata engine initialisation failed");
        return nullptr;
    }
}

void tavrin_macos_lib_free(TavrinMetadataEngine* engine) {
    if (engine != nullptr) {
        engine->magic = 0;
        delete engine;
    }
}

char* tavrin_macos_lib_extract_metadata(TavrinMetadataEngine* engine, const char* path) {
    clearError();
    if (!validArguments(engine, path)) {
        return nullptr;
    }
    try {
        return copyText(tavrin::engine::extractMetadataJson(path));
    } catch (...) {
        setCurrentExceptionError("metadata extraction failed");
        return nullptr;
    }
}

bool tavrin_macos_lib_extract_embedded_thumbnail(TavrinMetadataEngine* engine, const char* path,
                                                 const char* destination) {
    clearError();
    if (!validArguments(engine, path)) {
        return false;
    }
    if (destination == nullptr || *destination == '\0') {
        setError("invalid destination");
        return false;
    }
    try {
        tavrin::engine::writeSmallestEmbeddedPreview(path, destination);
        return true;
    } catch (...) {
        setCurrentExceptionError("thumbnail extraction failed");
        return false;
    }
}

bool tavrin_macos_lib_extract_embedded_previews(TavrinMetadataEngine* engine, const char* path,
                                                const char* destinationFolder, const char* baseName) {
    clearError();
    if (!validArguments(engine, path)) {
        return false;
    }
    if (destinationFolder == nullptr || *destinationFolder == '\0' || baseName == nullptr) {
        setError("invalid destination");
        return false;
    }
    try {
        tavrin::engine::writeEmbeddedPreviews(path, destinationFolder, baseName);
        return true;
    } catch (...) {
        setCurrentExceptionError("preview extraction failed");
        return false;
    }
}

const char* tavrin_macos_lib_version(void) {
    static const std::string version = [] {
        try {
            return tavrin::engine::engineVersionText();
        } catch (...) {
            return std::string("tavrin-metadata-engine 1.0");
        }
    }();
    return version.c_str();
}

const char* tavrin_last_error_message(void) {
    const ThreadError* slot = threadError(false);
    return slot != nullptr && slot->isSet ? slot->text.c_str() : nullptr;
}

void tavrin_string_free(char* text) {
    std::free(text);
}

} // extern "C"
