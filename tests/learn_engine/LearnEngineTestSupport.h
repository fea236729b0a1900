#pragma once

#include "core/Error.h"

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

} // namespace tavrin::test
