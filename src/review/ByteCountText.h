#pragma once

#include <QString>

namespace tavrin {

// A file size as file managers show it: decimal units, "Zero KB" for nothing, "1 byte",
// "512 bytes", whole kilobytes, megabytes with up to one decimal, larger units with up
// to two ("12 KB", "3.4 MB", "1 MB", "1.25 GB"). The number is written in the current locale.
QString byteCountFileText(qint64 bytes);

} // namespace tavrin
