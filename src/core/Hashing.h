#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstddef>
#include <optional>

namespace tavrin {

// Hash helpers shared by the value records: fields are combined in declaration order, a zero of
// either sign hashes as +0, and an optional contributes a presence marker before its value.
inline size_t hashCombine(size_t seed, size_t value) noexcept {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

inline size_t hashValue(double value) noexcept {
    return qHash(value == 0.0 ? 0.0 : value);
}
inline size_t hashValue(bool value) noexcept { return qHash(value); }
inline size_t hashValue(int value) noexcept { return qHash(value); }
inline size_t hashValue(qint64 value) noexcept { return qHash(value); }
inline size_t hashValue(const QString& value) noexcept { return qHash(value); }
inline size_t hashValue(const QUuid& value) noexcept { return qHash(value); }
inline size_t hashValue(const QDateTime& value) noexcept {
    return value.isValid() ? qHash(value.toMSecsSinceEpoch()) : 0;
}
inline size_t hashValue(const QStringList& value) noexcept {
    size_t seed = qHash(value.size());
    for (const QString& s : value) {
        seed = hashCombine(seed, qHash(s));
    }
    return seed;
}

template <typename T>
size_t hashValue(const QList<T>& values) noexcept {
    size_t seed = qHash(values.size());
    for (const T& v : values) {
        seed = hashCombine(seed, hashValue(v));
    }
    return seed;
}

template <typename T>
size_t hashValue(const std::optional<T>& value) noexcept {
    if (!value) {
        return hashCombine(0, 0);
    }
    return hashCombine(hashCombine(0, 1), hashValue(*value));
}

// Combines any number of fields: hashFields(a, b, c).
template <typename... Ts>
size_t hashFields(const Ts&... values) noexcept {
    size_t seed = 0;
    ((seed = hashCombine(seed, hashValue(values))), ...);
    return seed;
}

// Two optional dates are equal when both are absent or both hold the same instant.
inline bool sameInstant(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || *a == *b;
}

} // namespace tavrin
