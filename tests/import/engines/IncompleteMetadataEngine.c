// An engine library that lacks tavrin_string_free and tavrin_macos_lib_new.
#include <stdbool.h>
#include <stddef.h>

#define API __attribute__((visibility("default")))

API void tavrin_macos_lib_free(void* engine) { (void)engine; }
API char* tavrin_macos_lib_extract_metadata(void* engine, const char* path) {
    (void)engine, (void)path;
    return NULL;
}
API bool tavrin_macos_lib_extract_embedded_thumbnail(void* engine, const char* a, const char* b) {
    (void)engine, (void)a, (void)b;
    return false;
}
API bool tavrin_macos_lib_extract_embedded_previews(void* engine, const char* a, const char* b, const char* c) {
    (void)engine, (void)a, (void)b, (void)c;
    return false;
}
API const char* tavrin_macos_lib_version(void) { return "incomplete"; }
API const char* tavrin_last_error_message(void) { return NULL; }
