#pragma once

#include "core/Error.h"

namespace tavrin {

// The database error: SQLite's result code and message (domain "TavrinApp.SQLite").
class SQLiteError : public Error {
public:
    SQLiteError(int code, const QString& description);
};

} // namespace tavrin
