#pragma once

#include "access/AccessAPIError.h"
#include "access/AuthService.h"
#include "catalog/AppSettingsStore.h"
#include "library/AccessStore.h"
#include "library/AppStore.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QStringList>
#include <memory>
#include <mutex>

namespace tavrin::test {

// The account service without a network: registration always sends a code; "123456" verifies
// (storing a session with a token through the settings store), "down" fails like a service that
// cannot be reached, any other code is refused as the service refuses it. Blocking calls run on
// the access store's pool threads.
class FakeAuthentication final : public AuthenticationServicing {
public:
    static inline const QString kGoodCode = QStringLiteral("123456");
    static inline const QString kToken = QStringLiteral("secret-token-4711");
    static inline const QString kRefusal = QStringLiteral("<b>Invalid</b> verification code.");

    explicit FakeAuthentication(std::shared_ptr<AccountSessionStore> sessions) : sessions_(std::move(sessions)) {}

    std::optional<AccountSession> currentSession() override { return sessions_->loadAccountSession(); }

    std::optional<PendingRegistrationState> loadPendingRegistration() override {
        std::lock_guard lock(mutex_);
        if (pending_ && pending_->expiresAt <= QDateTime::currentDateTimeUtc()) {
            pending_.reset();
        }
        return pending_;
    }

    void savePendingRegistration(const QString& email, const QDateTime& expiresAt) override {
        std::lock_guard lock(mutex_);
        pending_ = PendingRegistrationState{email, expiresAt};
    }

    AccessAPIRegistrationResponse registerEmail(const QString& email) override {
        const QDateTime expiry = QDateTime::currentDateTimeUtc().addSecs(900);
        savePendingRegistration(email, expiry);
        return AccessAPIRegistrationResponse{QStringLiteral("r1"), QStringLiteral("sent"), expiry};
    }

    AccountSession verify(const QString& email, const QString& code) override {
        if (code == QLatin1String("down")) {
            throw AccessTransportError(1, QStringLiteral("Connection refused"));
        }
        if (code != kGoodCode) {
            throw AccessAPIError::badRequest(kRefusal);
        }
        AccountSession session{email, kToken, QDateTime::currentDateTimeUtc().addDays(1)};
        sessions_->saveAccountSession(session);
        std::lock_guard lock(mutex_);
        pending_.reset();
        return session;
    }

    void signOut() override {
        sessions_->clearAccountSession();
        std::lock_guard lock(mutex_);
        pending_.reset();
    }

private:
    std::shared_ptr<AccountSessionStore> sessions_;
    std::mutex mutex_;
    std::optional<PendingRegistrationState> pending_;
};

// What the application gives the settings window, over a real settings file in a temporary
// data home: the application state, whose settings writer keeps the session the settings store
// holds, and an access store over the fake service. Every written value is kept in `saved`.
class SettingsFixture : public TempDataHomeTest {
protected:
    SettingsFixture() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        settingsStore = std::make_shared<AppSettingsStore>(home.path() + QStringLiteral("/settings.json"), credentials);
        auth = std::make_shared<FakeAuthentication>(settingsStore);
        accessStore = std::make_unique<AccessStore>(nullptr, auth);
        accessStore->setStatusMessageSink([this](const QString& text) { statusMessages.append(text); });
        appStore = std::make_unique<AppStore>(settingsStore->loadNormalized());
        appStore->setSettingsWriter([this](const AppSettings& value) {
            saved.append(value);
            settingsStore->saveKeepingSession(value);
        });
        // As the composition root sets it: each edit applies to the stored settings.
        appStore->setSettingsUpdater([this](const AppStore::SettingsChange& change) {
            AppSettingsStore::UpdateOutcome outcome = settingsStore->updateKeepingSession(change);
            saved.append(outcome.settings);
            return outcome;
        });
    }
    ~SettingsFixture() override { QLocale::setDefault(QLocale::c()); }

    const AppSettings& current() const { return appStore->settings(); }
    // Changes the application state's settings as another part of the program would (no save).
    void change(const std::function<void(AppSettings&)>& edit) {
        AppSettings value = appStore->settings();
        edit(value);
        appStore->setSettings(value);
    }

    QByteArray fileBytes() const {
        QFile file(settingsStore->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QJsonObject fileJson() const { return QJsonDocument::fromJson(fileBytes()).object(); }

    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<AppSettingsStore> settingsStore;
    std::shared_ptr<FakeAuthentication> auth;
    std::unique_ptr<AccessStore> accessStore;
    std::unique_ptr<AppStore> appStore;
    QList<AppSettings> saved;
    QStringList statusMessages;
};

} // namespace tavrin::test
