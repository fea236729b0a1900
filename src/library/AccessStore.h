#pragma once

#include "access/AccessAPIClient.h"
#include "access/AuthService.h"
#include "catalog/AccountSession.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace tavrin {

// The account as the views see it: one published AccountState with a connection status and a
// one-line message, and the outcome of each action as a status text through the sink.
// Lives on the main thread; network work runs in background tasks that hold the store weakly
// and publish back on the main thread. Texts here come from the user or the service and are
// shown as plain text.
class AccessStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tavrin::AccountState account READ account WRITE setAccount NOTIFY accountChanged)

public:
    using StatusMessageSink = std::function<void(const QString&)>;

    AccessStore(std::shared_ptr<const AccessAPIClient> apiClient, std::shared_ptr<AuthenticationServicing> authService,
                QObject* parent = nullptr);

    const AccountState& account() const { return account_; }
    // Every assignment publishes, also of an equal value.
    void setAccount(const AccountState& account);
    // The two fields the account section edits directly.
    void setEmail(const QString& email);
    void setVerificationCode(const QString& code);

    void setStatusMessageSink(StatusMessageSink sink) { statusMessageSink_ = std::move(sink); }

    // The stored session, else a pending registration, else signed out. No status text.
    void restoreAccountState();
    // Tests the service's health off the main thread, updates the state on it, then calls
    // `completion` (also when the store is gone by then). Never fails. The future finishes
    // after the state was updated and the completion ran.
    QFuture<void> refreshServiceStatus(std::function<void()> completion = {});
    // Sends a verification code to the trimmed e-mail; returns at once with a future that
    // finishes once the outcome is shown.
    QFuture<void> requestVerificationCode();
    // Redeems the trimmed code for a session; returns at once, like requestVerificationCode. A
    // code the service refuses keeps the pending registration and the typed code, so a typo does
    // not cost a new code; only a service that cannot be reached makes the account unavailable.
    QFuture<void> verifyCode();
    void signOut();

signals:
    void accountChanged();

private:
    template <typename Mutation>
    void assign(Mutation mutation);
    void restorePendingRegistration();
    void send(const QString& text);
    // A failed request or verification: unavailable, with the error's text as message and status.
    void publishFailure(const std::exception_ptr& error);
    // A code the service refused: still pending, with the service's text as message and status.
    void publishRejectedCode(const std::exception_ptr& error);

    AccountState account_;
    std::shared_ptr<const AccessAPIClient> apiClient_;
    std::shared_ptr<AuthenticationServicing> authService_;
    StatusMessageSink statusMessageSink_;
};

// "Code sent. Expires at <date>."
QString codeSentMessage(const QDateTime& expiresAt);

} // namespace tavrin
