#pragma once

#include "access/AccessAPIClient.h"
#include "catalog/AccountSession.h"
#include "catalog/AppSettingsStore.h"

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

// What the access store needs of the account service.
class AuthenticationServicing {
public:
    virtual ~AuthenticationServicing() = default;

    virtual std::optional<AccountSession> currentSession() = 0;
    virtual std::optional<PendingRegistrationState> loadPendingRegistration() = 0;
    virtual void savePendingRegistration(const QString& email, const QDateTime& expiresAt) = 0;
    // Blocking; run from a background task. Fails with the access client's error.
    virtual AccessAPIRegistrationResponse registerEmail(const QString& email) = 0;
    // Blocking; run from a background task. Fails with the access client's error.
    virtual AccountSession verify(const QString& email, const QString& code) = 0;
    virtual void signOut() = 0;
};

// Opens the QSettings where the pending registration lives: a fresh object per use, so that any
// thread may ask.
using RegistrationSettingsFactory = std::function<std::unique_ptr<QSettings>()>;
// The application's QSettings (organisation and application "Tavrin").
std::unique_ptr<QSettings> standardRegistrationSettings();

// Registration and sign-in by e-mailed code. The pending registration lives in the application's
// QSettings; the session in the session store, whose token goes to the credential store only.
// Holds no state of its own; safe from any thread.
class AuthService final : public AuthenticationServicing {
public:
    static inline const QString pendingRegistrationEmailKey = QStringLiteral("Tavrin.account.pendingRegistration.email");
    static inline const QString pendingRegistrationExpiryKey =
        QStringLiteral("Tavrin.account.pendingRegistration.expiresAt");

    AuthService(std::shared_ptr<const AccessAPIClient> client, std::shared_ptr<AccountSessionStore> sessionStore,
                RegistrationSettingsFactory defaults = standardRegistrationSettings);

    std::optional<AccountSession> currentSession() override;
    // Only a registration whose expiry lies strictly ahead counts; an expired one is removed.
    std::optional<PendingRegistrationState> loadPendingRegistration() override;
    void savePendingRegistration(const QString& email, const QDateTime& expiresAt) override;
    AccessAPIRegistrationResponse registerEmail(const QString& email) override;
    AccountSession verify(const QString& email, const QString& code) override;
    void signOut() override;

private:
    void removePendingRegistration();

    std::shared_ptr<const AccessAPIClient> client_;
    std::shared_ptr<AccountSessionStore> sessionStore_;
    RegistrationSettingsFactory defaults_;
};

} // namespace tavrin
