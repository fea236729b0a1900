#pragma once

#include "LoopbackTestService.h"
#include "TestSupport.h"
#include "access/AccessAPIClient.h"
#include "access/AuthService.h"
#include "catalog/AppSettingsStore.h"

#include <QSettings>
#include <memory>

namespace tavrin::test {

// A temporary data home with its own settings file, credential store and user defaults, and a
// loopback access service behind a client with short time-outs.
class AccountFixture : public TempDataHomeTest {
protected:
    AccountFixture() { rebuild(); }

    // A new settings store and service on the same files, as after a restart.
    void rebuild(std::optional<QString> settingsFilePath = std::nullopt) {
        settingsStore = std::make_shared<AppSettingsStore>(settingsFilePath, credentials);
        auth = std::make_shared<AuthService>(client, settingsStore, [path = defaultsPath()] {
            return std::make_unique<QSettings>(path, QSettings::IniFormat);
        });
    }

    QString defaultsPath() const { return home.path() + QStringLiteral("/config/Tavrin/Tavrin.conf"); }
    std::unique_ptr<QSettings> defaults() const {
        return std::make_unique<QSettings>(defaultsPath(), QSettings::IniFormat);
    }
    bool hasDefault(const QString& key) const { return defaults()->contains(key); }

    void storePending(const QVariant& email, const QVariant& expiry) {
        auto d = defaults();
        if (email.isValid()) {
            d->setValue(AuthService::pendingRegistrationEmailKey, email);
        }
        if (expiry.isValid()) {
            d->setValue(AuthService::pendingRegistrationExpiryKey, expiry);
        }
        d->sync();
    }

    static QByteArray registrationAnswer(const QDateTime& expiresAt) {
        return R"({"registration_id":"r1","status":"sent","expires_at":")" +
               expiresAt.toUTC().toString(Qt::ISODate).toUtf8() + "\"}";
    }
    static QByteArray tokenAnswer(const QString& token, const QDateTime& expiresAt) {
        return R"({"token":")" + token.toUtf8() + R"(","expires_at":")" + expiresAt.toUTC().toString(Qt::ISODate).toUtf8() +
               "\"}";
    }

    LoopbackTestService service;
    std::shared_ptr<const AccessAPIClient> client =
        std::make_shared<AccessAPIClient>(service.baseURL(), std::chrono::seconds(5));
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<AppSettingsStore> settingsStore;
    std::shared_ptr<AuthService> auth;
};

} // namespace tavrin::test
