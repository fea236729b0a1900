#pragma once

#include "core/Error.h"

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrin {

// A credential store refused or failed an operation. The message never holds the secret.
class CredentialStoreError : public Error {
public:
    explicit CredentialStoreError(const QString& description);
};

// Where the account session's bearer token is kept: one item, read, replaced or deleted whole.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;

    // The stored token, or none when there is no item. Throws CredentialStoreError when the
    // store cannot be asked.
    virtual std::optional<QString> readToken() = 0;
    // Replaces the item. Throws CredentialStoreError on failure.
    virtual void storeToken(const QString& token) = 0;
    // Deletes the item; a missing item is no error. Throws CredentialStoreError on failure.
    virtual void deleteToken() = 0;
    // Whether the item outlives the process.
    virtual bool isPersistent() const = 0;
};

// Keeps the token for the life of the object only; used when no Secret Service answers, and by tests.
class InMemoryCredentialStore final : public CredentialStore {
public:
    std::optional<QString> readToken() override;
    void storeToken(const QString& token) override;
    void deleteToken() override;
    bool isPersistent() const override { return false; }

private:
    std::mutex mutex_;
    std::optional<QString> token_;
};

// The Secret Service (GNOME Keyring, KWallet) through libsecret, schema "Tavrin account session".
// `account` tells items of the same schema apart; the application uses the default.
class SecretServiceCredentialStore final : public CredentialStore {
public:
    explicit SecretServiceCredentialStore(QString account = QStringLiteral("default"));

    std::optional<QString> readToken() override;
    void storeToken(const QString& token) override;
    void deleteToken() override;
    bool isPersistent() const override { return true; }

    // Whether a Secret Service owns, or can be started for, its name on the session bus. Never
    // starts a bus of its own, and answers within a few seconds.
    static bool isReachable();

private:
    QString account_;
};

// The Secret Service when one is reachable, otherwise a store that keeps the token in memory
// for this run only (the token is then never written anywhere).
std::shared_ptr<CredentialStore> makeSystemCredentialStore();

} // namespace tavrin
