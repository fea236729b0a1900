/*
 * Builds the access client's error values. Each factory fixes a Kind and its text, and the Kind's
 * integer value becomes the Error code under the "TavrinApp.AccessAPI" domain. Transport errors
 * carry Qt's network error code under "TavrinApp.Network".
 */
#include "access/AccessAPIError.h"

namespace tavrin {

AccessAPIError::AccessAPIError(Kind kind, const QString& description)
    : Error(QStringLiteral("TavrinApp.AccessAPI"), static_cast<int>(kind), description), kind_(kind) {}

AccessAPIError AccessAPIError::unavailable(const QString& text) { return AccessAPIError(Kind::unavailable, text); }
AccessAPIError AccessAPIError::unauthorized(const QString& text) { return AccessAPIError(Kind::unauthorized, text); }
AccessAPIError AccessAPIError::badRequest(const QString& text) { return AccessAPIError(Kind::badRequest, text); }

// The text is fixed, so the rejected URL itself never appears in the error.
AccessAPIError AccessAPIError::invalidBaseURL() {
    return AccessAPIError(Kind::invalidBaseURL, QStringLiteral("The access API base URL is invalid."));
}

AccessAPIError AccessAPIError::invalidResponse() {
    return AccessAPIError(Kind::invalidResponse, QStringLiteral("The access API returned an invalid response."));
}

AccessTransportError::AccessTransportError(int networkError, const QString& description)
    : Error(QStringLiteral("TavrinApp.Network"), networkError, description) {}

} // namespace tavrin
