#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace tavrin {

// The canonical text of an identifier: 36 upper-case hexadecimal characters with hyphens.
QString uuidText(const QUuid& id);

// Accepts exactly the 8-4-4-4-12 hexadecimal form (either letter case); braces, URNs and
// other spellings give no value.
std::optional<QUuid> parseUuid(const QString& text);

QUuid makeUuid();

} // namespace tavrin
