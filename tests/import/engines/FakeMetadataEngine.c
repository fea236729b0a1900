// A stand-in metadata engine whose answers the tests set through fake_engine_* functions.
#include <stdatomic.h>
#include <stdbool.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define API __attribute__((visibility("default")))

static char* nextResult;
static char* nextError;
static bool failCreation;
static int delayMilliseconds;
static atomic_int inside;
static atomic_int mostInside;
static atomic_int freedStrings;
static atomic_int freedEngines;
static int engineToken;

static char* copy(const char* text) {
    if (text == NULL) {
        return NULL;
    }
    char* result = malloc(strlen(text) + 1);
    strcpy(result, text);
    return result;
}

API void fake_engine_configure(const char* result, const char* error, int delayMs, bool creationFails) {
    free(nextResult);
    free(nextError);
    nextResult = copy(result);
    nextError = copy(error);
    delayMilliseconds = delayMs;
    failCreation = creationFails;
    atomic_store(&mostInside, 0);
    atomic_store(&freedStrings, 0);
    atomic_store(&freedEngines, 0);
}

API int fake_engine_most_concurrent_calls(void) { return atomic_load(&mostInside); }
API int fake_engine_freed_strings(void) { return atomic_load(&freedStrings); }
API int fake_engine_freed_engines(void) { return atomic_load(&freedEngines); }

API void* tavrin_macos_lib_new(void) { return failCreation ? NULL : &engineToken; }

API void tavrin_macos_lib_free(void* engine) {
    if (engine == &engineToken) {
        atomic_fetch_add(&freedEngines, 1);
    }
}

API char* tavrin_macos_lib_extract_metadata(void* engine, const char* path) {
    (void)path;
    if (engine != &engineToken) {
        return NULL;
    }
    const int now = atomic_fetch_add(&inside, 1) + 1;
    int most = atomic_load(&mostInside);
    while (now > most && !atomic_compare_exchange_weak(&mostInside, &most, now)) {
    }
    if (delayMilliseconds > 0) {
        struct timespec pause = {delayMilliseconds / 1000, (long)(delayMilliseconds % 1000) * 1000000L};
        nanosleep(&pause, NULL);
    }
    atomic_fetch_sub(&inside, 1);
    return copy(nextResult);
}

API bool tavrin_macos_lib_extract_embedded_thumbnail(void* engine, const char* a, const char* b) {
    (void)engine, (void)a, (void)b;
    return false;
}

API bool tavrin_macos_lib_extract_embedded_previews(void* engine, const char* a, const char* b, const char* c) {
    (void)engine, (void)a, (void)b, (void)c;
    return false;
}

API const char* tavrin_macos_lib_version(void) { return NULL; }

API const char* tavrin_last_error_message(void) { return nextError; }

API void tavrin_string_free(char* text) {
    atomic_fetch_add(&freedStrings, 1);
    free(text);
}
