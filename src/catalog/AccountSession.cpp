#include "catalog/AccountSession.h"

#include "core/Dates.h"
#include "core/Hashing.h"
#include "core/Json.h"

namespace tavrin {

namespace {

QDateTime requireDate(const QJsonObject& o, const QString& key) {
    return dateFromReferenceSeconds(json::requireDouble(o, key));
}

std::optional<QDateTime> optionalDate(const QJsonObject& o, const QString& key) {
    if (const auto seconds = json::optionalDouble(o, key)) {
        return dateFromReferenceSeconds(*seconds);
    }
    return std::nullopt;
}

} // namespace

size_t hashValue(const AccountSession& s) noexcept { return hashFields(s.email, s.token, s.expiresAt); }

QDebug operator<<(QDebug debug, const AccountSession& s) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "AccountSession(email: " << s.email << ", token: <redacted>, expiresAt: "
                    << s.expiresAt.toString(Qt::ISODate) << ')';
    return debug;
}

QJsonObject PendingRegistrationState::toJson() const {
    return QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("expiresAt"), referenceSeconds(expiresAt)}};
}

PendingRegistrationState PendingRegistrationState::fromJson(const QJsonObject& o) {
    return PendingRegistrationState{json::requireString(o, QStringLiteral("email")),
                                    requireDate(o, QStringLiteral("expiresAt"))};
}

size_t hashValue(const PendingRegistrationState& s) noexcept { return hashFields(s.email, s.expiresAt); }

QString rawValue(ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::signedOut: return QStringLiteral("signedOut");
    case ConnectionStatus::pendingVerification: return QStringLiteral("pendingVerification");
    case ConnectionStatus::connected: return QStringLiteral("connected");
    case ConnectionStatus::unavailable: return QStringLiteral("unavailable");
    }
    return {};
}

std::optional<ConnectionStatus> connectionStatusFromRaw(const QString& raw) {
    for (ConnectionStatus status : kAllConnectionStatuses) {
        if (rawValue(status) == raw) {
            return status;
        }
    }
    return std::nullopt;
}

size_t hashValue(ConnectionStatus status) noexcept { return qHash(rawValue(status)); }

QJsonObject AccountState::toJson() const {
    QJsonObject o{{QStringLiteral("connectionStatus"), rawValue(connectionStatus)},
                  {QStringLiteral("email"), email},
                  {QStringLiteral("pendingCodeSent"), pendingCodeSent},
                  {QStringLiteral("pendingMessage"), pendingMessage},
                  {QStringLiteral("verificationCode"), verificationCode}};
    if (pendingRegistrationExpiresAt) {
        o.insert(QStringLiteral("pendingRegistrationExpiresAt"), referenceSeconds(*pendingRegistrationExpiresAt));
    }
    if (tokenExpiresAt) {
        o.insert(QStringLiteral("tokenExpiresAt"), referenceSeconds(*tokenExpiresAt));
    }
    return o;
}

AccountState AccountState::fromJson(const QJsonObject& o) {
    AccountState s;
    const QString raw = json::requireString(o, QStringLiteral("connectionStatus"));
    const auto status = connectionStatusFromRaw(raw);
    if (!status) {
        throw DecodingError(QStringLiteral("Unknown connection status \"%1\"").arg(raw));
    }
    s.connectionStatus = *status;
    s.email = json::requireString(o, QStringLiteral("email"));
    s.pendingCodeSent = json::requireBool(o, QStringLiteral("pendingCodeSent"));
    s.pendingMessage = json::requireString(o, QStringLiteral("pendingMessage"));
    s.verificationCode = json::requireString(o, QStringLiteral("verificationCode"));
    s.pendingRegistrationExpiresAt = optionalDate(o, QStringLiteral("pendingRegistrationExpiresAt"));
    s.tokenExpiresAt = optionalDate(o, QStringLiteral("tokenExpiresAt"));
    return s;
}

size_t hashValue(const AccountState& s) noexcept {
    return hashFields(s.connectionStatus, s.email, s.pendingCodeSent, s.pendingMessage, s.verificationCode,
                      s.pendingRegistrationExpiresAt, s.tokenExpiresAt);
}

QDebug operator<<(QDebug debug, const AccountState& s) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "AccountState(" << rawValue(s.connectionStatus) << ", email: " << s.email
                    << ", pendingCodeSent: " << s.pendingCodeSent << ')';
    return debug;
}

} // namespace tavrin
