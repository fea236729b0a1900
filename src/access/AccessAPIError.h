#pragma once

#include "core/Error.h"

#include <QString>

namespace tavrin {

// The access client's own failures; the description is the text stores show.
class AccessAPIError : public Error {
public:
    enum class Kind { unavailable, unauthorized, badRequest, invalidBaseURL, invalidResponse };

    static AccessAPIError unavailable(const QString& text);
    static AccessAPIError unauthorized(const QString& text);
    static AccessAPIError badRequest(const QString& text);
    static AccessAPIError invalidBaseURL();
    static AccessAPIError invalidResponse();

    Kind kind() const noexcept { return kind_; }

private:
    AccessAPIError(Kind kind, const QString& description);
    Kind kind_;
};

// A request that did not get an answer: no connection, time-out, TLS failure, a refused
// redirect or cancellation. The code is Qt's network error; the description its text.
class AccessTransportError : public Error {
public:
    AccessTransportError(int networkError, const QString& description);
};

} // namespace tavrin
