#include "core/ProcessEnd.h"

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace tavrin {

void endProcess(int status) {
    std::fflush(nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // The leak check a normal exit runs; it ends the process itself when it finds leaks.
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}

} // namespace tavrin
