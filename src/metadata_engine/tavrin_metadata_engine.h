#pragma once

// The C interface of the metadata engine. Texts are NUL-terminated UTF-8.
// Only the text returned by tavrin_macos_lib_extract_metadata belongs to the caller and is
// released with tavrin_string_free; every other returned text belongs to the library.

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TAVRIN_ENGINE_API __attribute__((visibility("default")))

typedef struct TavrinMetadataEngine TavrinMetadataEngine;

// A new engine, or NULL (see tavrin_last_error_message).
TAVRIN_ENGINE_API TavrinMetadataEngine* tavrin_macos_lib_new(void);
TAVRIN_ENGINE_API void tavrin_macos_lib_free(TavrinMetadataEngine* engine);

// The metadata of one file as a JSON object, or NULL on failure (see tavrin_last_error_message).
TAVRIN_ENGINE_API char* tavrin_macos_lib_extract_metadata(TavrinMetadataEngine* engine, const char* path);

// Writes the smallest embedded preview of `path` to the file `destination`.
TAVRIN_ENGINE_API bool tavrin_macos_lib_extract_embedded_thumbnail(TavrinMetadataEngine* engine, const char* path,
                                                                   const char* destination);

// Writes every embedded preview of `path` into the existing folder `destinationFolder`, as
// "<baseName>-<n><extension>" with n from 1, smallest first. `baseName` may not contain a slash.
TAVRIN_ENGINE_API bool tavrin_macos_lib_extract_embedded_previews(TavrinMetadataEngine* engine, const char* path,
                                                                  const char* destinationFolder,
                                                                  const char* baseName);

TAVRIN_ENGINE_API const char* tavrin_macos_lib_version(void);

// The message of the last failure on the calling thread, or NULL when the last call succeeded.
TAVRIN_ENGINE_API const char* tavrin_last_error_message(void);

TAVRIN_ENGINE_API void tavrin_string_free(char* text);

#ifdef __cplusplus
}
#endif
