#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>

namespace tavrin {

// The case of an enumeration whose raw string is exactly `raw` (case-sensitive), if any.
// Needs a `rawValue(E)` overload for the enumeration.
template <typename E, size_t N>
std::optional<E> valueForRaw(const QString& raw, const std::array<E, N>& all) {
    for (E value : all) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace tavrin
