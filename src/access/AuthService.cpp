/*
 * Implements the account service on three collaborators: blocking calls go through the access
 * client, the session goes to the session store, and the pending registration sits under two keys
 * in settings opened afresh from the factory on every use. Registration records the pending e-mail
 * and expiry after the client answers; verification stores the session and then clears the pending
 * registration; signing out clears both.
 */
#include "access/AuthService.h"

namespace tavrin {

// Native format, user scope; each call returns a new object owned by the caller.
std::unique_ptr<QSettings> standardRegistrationSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavrin"),
                                       QStringLiteral("Tavrin"));
}

AuthService::AuthService(std::shared_ptr<const AccessAPIClient> client,
                         std::shared_ptr<AccountSessionStore> sessionStore, RegistrationSettingsFactory defaults)
    : client_(std::move(client)), sessionStore_(std::move(sessionStore)), defaults_(std::move(defaults)) {}

std::optional<AccountSession> AuthService::currentSession() { return sessionStore_->loadAccountSession(); }

std::optional<PendingRegistrationState> AuthService::loadPendingRegistration() {
    const auto defaults = defaults_();
    const QVariant email = defaults->value(pendingRegistrationEmailKey);
    // A missing or wrongly typed value counts as no registration but is left in place; only a
    // well-formed, expired entry is removed below.
    if (email.typeId() != QMetaType::QString || email.toString().isEmpty()) {
        return std::nullopt;
    }
    const QVariant expiry = defaults->value(pendingRegistrationExpiryKey);
    if (expiry.typeId() != QMetaType::QDateTime || !expiry.toDateTime().isValid()) {
        return std::nullopt;
    }
    const QDateTime expiresAt = expiry.toDateTime();
    // Strictly later than now in UTC, so an expiry equal to the current instant is treated as
    // expired.
    if (expiresAt > QDateTime::currentDateTimeUtc()) {
        return PendingRegistrationState{email.toString(), expiresAt};
    }
    defaults->remove(pendingRegistrationEmailKey);
    defaults->remove(pendingRegistrationExpiryKey);
    defaults->sync();
    return std::nullopt;
}

void AuthService::savePendingRegistration(const QString& email, const QDateTime& expiresAt) {
    const auto defaults = defaults_();
    defaults->setValue(pendingRegistrationEmailKey, email);
    defaults->setValue(pendingRegistrationExpiryKey, expiresAt);
    defaults->sync();
}

AccessAPIRegistrationResponse AuthService::registerEmail(const QString& email) {
    AccessAPIRegistrationResponse response = client_->registerEmail(email);
    // Saved only once the client has returned a response, so a request that fails leaves any
    // earlier pending registration as it was.
    savePendingRegistration(email, response.expiresAt);
    return response;
}

AccountSession AuthService::verify(const QString& email, const QString& code) {
    const AccessAPITokenResponse response = client_->verify(email, code);
    AccountSession session{email, response.token, response.expiresAt};
    sessionStore_->saveAccountSession(session);
    removePendingRegistration();
    return session;
}

void AuthService::signOut() {
    sessionStore_->clearAccountSession();
    removePendingRegistration();
}

void AuthService::removePendingRegistration() {
    const auto defaults = defaults_();
    defaults->remove(pendingRegistrationEmailKey);
    defaults->remove(pendingRegistrationExpiryKey);
    defaults->sync();
}

} // namespace tavrin
