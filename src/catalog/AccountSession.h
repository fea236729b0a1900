#pragma once

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QString>
#include <array>
#include <optional>

namespace tavrin {

// A signed-in session. The token is a secret: it never appears in debug output, and the
// settings file never holds it (the credential store does).
struct AccountSession {
    QString email;
    QString token;
    QDateTime expiresAt;

    bool operator==(const AccountSession& other) const = default;
};
size_t hashValue(const AccountSession& session) noexcept;
QDebug operator<<(QDebug debug, const AccountSession& session);

// An e-mail registration awaiting its verification code.
struct PendingRegistrationState {
    QString email;
    QDateTime expiresAt;

    bool operator==(const PendingRegistrationState& other) const = default;

    QJsonObject toJson() const;
    static PendingRegistrationState fromJson(const QJsonObject& object);
};
size_t hashValue(const PendingRegistrationState& state) noexcept;

enum class ConnectionStatus { signedOut, pendingVerification, connected, unavailable };

inline constexpr std::array<ConnectionStatus, 4> kAllConnectionStatuses{
    ConnectionStatus::signedOut, ConnectionStatus::pendingVerification, ConnectionStatus::connected,
    ConnectionStatus::unavailable};
QString rawValue(ConnectionStatus status);
std::optional<ConnectionStatus> connectionStatusFromRaw(const QString& raw);
size_t hashValue(ConnectionStatus status) noexcept;

// What the account panel shows and edits. It holds no token.
struct AccountState {
    ConnectionStatus connectionStatus = ConnectionStatus::signedOut;
    QString email;
    bool pendingCodeSent = false;
    QString pendingMessage;
    QString verificationCode;
    std::optional<QDateTime> pendingRegistrationExpiresAt;
    std::optional<QDateTime> tokenExpiresAt;

    bool operator==(const AccountState& other) const = default;

    QJsonObject toJson() const;
    static AccountState fromJson(const QJsonObject& object);
};
size_t hashValue(const AccountState& state) noexcept;
QDebug operator<<(QDebug debug, const AccountState& state);

} // namespace tavrin
