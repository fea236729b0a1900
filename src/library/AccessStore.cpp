/*
 * Keeps the account state the views show and drives sign-in by e-mail code. That covers restoring
 * from the stored session or a pending registration, checking service health, requesting a code,
 * verifying it and signing out. Every field change goes through assign, which applies one mutation
 * and emits accountChanged, so a multi-field update publishes once per field. Network calls run on
 * async::waitingPool with copies of the shared services, not the store. Their results are applied
 * through async::publish to the store reference it passes in. Outcomes also go out as one-line
 * texts through the optional status sink.
 */
#include "library/AccessStore.h"

#include "core/Async.h"
#include "core/DateTimeFormatting.h"
#include "core/Error.h"

#include <memory>

namespace tavrin {

namespace {

// Compared by value in refreshServiceStatus to tell whether the current message is only this
// notice, so it can be cleared once the service answers again.
const QString kUnavailable = QStringLiteral("The access API is unavailable.");

// The service answered and refused the request (400, 401, 403, 422), as opposed to not answering
// or failing in itself.
bool isRefusedByService(const std::exception_ptr& error) {
    // Rethrowing is how the dynamic type behind an exception_ptr is tested. Any other type, or an
    // AccessAPIError of another kind, counts as not refused.
    try {
        std::rethrow_exception(error);
    } catch (const AccessAPIError& e) {
        return e.kind() == AccessAPIError::Kind::badRequest || e.kind() == AccessAPIError::Kind::unauthorized;
    } catch (...) {
        return false;
    }
}

} // namespace

QString codeSentMessage(const QDateTime& expiresAt) {
    // Uses the shared formatter, so the expiry reads like other dates in the app.
    return QStringLiteral("Code sent. Expires at ") + sharedDateTimeFormatter().string(expiresAt) + QLatin1Char('.');
}

AccessStore::AccessStore(std::shared_ptr<const AccessAPIClient> apiClient,
                         std::shared_ptr<AuthenticationServicing> authService, QObject* parent)
    : QObject(parent), apiClient_(std::move(apiClient)), authService_(std::move(authService)) {}

// Each call applies one mutation and emits once. The callers below call it once per field, so
// views can observe intermediate states between the assignments.
template <typename Mutation>
void AccessStore::assign(Mutation mutation) {
    mutation(account_);
    emit accountChanged();
}

void AccessStore::setAccount(const AccountState& account) {
    assign([&](AccountState& a) { a = account; });
}

void AccessStore::setEmail(const QString& email) {
    assign([&](AccountState& a) { a.email = email; });
}

void AccessStore::setVerificationCode(const QString& code) {
    assign([&](AccountState& a) { a.verificationCode = code; });
}

void AccessStore::send(const QString& text) {
    if (statusMessageSink_) {
        statusMessageSink_(text);
    }
}

// Two assignments, so listeners see the status change before the message change. The same text
// also goes to the status sink.
void AccessStore::publishFailure(const std::exception_ptr& error) {
    const QString description = describeException(error);
    assign([](AccountState& a) { a.connectionStatus = ConnectionStatus::unavailable; });
    assign([&](AccountState& a) { a.pendingMessage = description; });
    send(description);
}

void AccessStore::publishRejectedCode(const std::exception_ptr& error) {
    const QString description = describeException(error);
    // The status stays pendingVerification. The e-mail, the typed code and pendingCodeSent are
    // left untouched, so the user can correct the code and submit again.
    assign([](AccountState& a) { a.connectionStatus = ConnectionStatus::pendingVerification; });
    assign([&](AccountState& a) { a.pendingMessage = description; });
    send(description);
}

void AccessStore::restoreAccountState() {
    // A stored session wins over any pending registration. The state is built fresh, so a code
    // typed earlier is dropped.
    if (const auto session = authService_->currentSession()) {
        AccountState state;
        state.connectionStatus = ConnectionStatus::connected;
        state.email = session->email;
        state.pendingMessage = QStringLiteral("Connected");
        state.tokenExpiresAt = session->expiresAt;
        setAccount(state);
        return;
    }
    restorePendingRegistration();
}

void AccessStore::restorePendingRegistration() {
    const auto pending = authService_->loadPendingRegistration();
    if (!pending) {
        // Neither a session nor a registration: everything returns to a default-constructed
        // AccountState.
        setAccount(AccountState{});
        return;
    }
    AccountState state;
    state.connectionStatus = ConnectionStatus::pendingVerification;
    state.email = pending->email;
    // Set because a stored registration means a code was already sent for it, so the view offers
    // verification rather than a new request.
    state.pendingCodeSent = true;
    state.pendingMessage = codeSentMessage(pending->expiresAt);
    state.pendingRegistrationExpiresAt = pending->expiresAt;
    setAccount(state);
}

QFuture<void> AccessStore::refreshServiceStatus(std::function<void()> completion) {
    // Copied so the background task keeps the client alive even if the store is destroyed
    // meanwhile.
    std::shared_ptr<const AccessAPIClient> client = apiClient_;
    // A network wait goes on the waiting pool, never on the image worker's slots.
    QFuture<void> shown = async::publish(
        async::waitingPool(), this, [client] { client->checkHealth(); },
        [](AccessStore& store, const async::Outcome<Done>& outcome) {
            // Any outcome other than success counts as unhealthy, including an exception from
            // checkHealth. The error itself is never shown.
            const bool healthy = outcome.isSuccess();
            // Read afresh: a verification may have finished while the check ran.
            if (store.account_.connectionStatus == ConnectionStatus::pendingVerification) {
                // While verifying, the status is kept. An unhealthy service only appends the
                // notice, so "Code sent. Expires at X." becomes "Code sent. Expires at X. The
                // access API is unavailable." A healthy answer changes nothing here.
                if (!healthy) {
                    const QString message = store.account_.pendingMessage;
                    store.assign([&](AccountState& a) {
                        a.pendingMessage = message.isEmpty() ? kUnavailable : message + QLatin1Char(' ') + kUnavailable;
                    });
                }
            } else if (const auto session = store.authService_->currentSession()) {
                store.assign([](AccountState& a) { a.connectionStatus = ConnectionStatus::connected; });
                store.assign([&](AccountState& a) { a.email = session->email; });
                store.assign([&](AccountState& a) { a.tokenExpiresAt = session->expiresAt; });
                store.assign([&](AccountState& a) {
                    a.pendingMessage = healthy ? QStringLiteral("Connected")
                                               : QStringLiteral("Connected, but the access API is unavailable.");
                });
            } else if (healthy) {
                store.assign([](AccountState& a) { a.connectionStatus = ConnectionStatus::signedOut; });
                if (store.account_.pendingMessage == kUnavailable) {
                    store.assign([](AccountState& a) { a.pendingMessage.clear(); });
                }
            } else {
                // No session and no answer: unavailable, with the notice replacing whatever
                // message was there.
                store.assign([](AccountState& a) { a.connectionStatus = ConnectionStatus::unavailable; });
                store.assign([](AccountState& a) { a.pendingMessage = kUnavailable; });
            }
        });
    // Without a completion the publication future is returned unchanged, so no extra continuation
    // is attached.
    if (!completion) {
        return shown;
    }
    // Runs where the publication finished (the main thread), also when the store was gone.
    return shown.then([completion = std::move(completion)] { completion(); });
}

QFuture<void> AccessStore::requestVerificationCode() {
    // Trimmed for the request only; the stored field keeps what the user typed.
    const QString email = account_.email.trimmed();
    if (email.isEmpty()) {
        send(QStringLiteral("Enter an email address first."));
        // Nothing is sent, so the returned future is already finished.
        return async::ready();
    }
    // The task captures the service and the trimmed e-mail, not the store.
    std::shared_ptr<AuthenticationServicing> auth = authService_;
    return async::publish(
        async::waitingPool(), this, [auth, email] { return auth->registerEmail(email); },
        [](AccessStore& store, const async::Outcome<AccessAPIRegistrationResponse>& outcome) {
            if (!outcome.isSuccess()) {
                store.publishFailure(outcome.error());
                return;
            }
            // The service's expiry feeds both the visible message and the stored
            // pendingRegistrationExpiresAt.
            const QDateTime expiresAt = outcome.value().expiresAt;
            store.assign([](AccountState& a) { a.connectionStatus = ConnectionStatus::pendingVerification; });
            store.assign([](AccountState& a) { a.pendingCodeSent = true; });
            store.assign([&](AccountState& a) { a.pendingMessage = codeSentMessage(expiresAt); });
            store.assign([&](AccountState& a) { a.pendingRegistrationExpiresAt = expiresAt; });
            // The sink gets a short confirmation, while the account message carries the expiry.
            store.send(QStringLiteral("Verification code sent."));
        });
}

QFuture<void> AccessStore::verifyCode() {
    const QString email = account_.email.trimmed();
    const QString code = account_.verificationCode.trimmed();
    // Both fields are required. If either is empty after trimming, only a hint is sent and no
    // request is made.
    if (email.isEmpty() || code.isEmpty()) {
        send(QStringLiteral("Enter the code you received by email."));
        return async::ready();
    }
    std::shared_ptr<AuthenticationServicing> auth = authService_;
    return async::publish(
        async::waitingPool(), this, [auth, email, code] { return auth->verify(email, code); },
        [](AccessStore& store, const async::Outcome<AccountSession>& outcome) {
            if (!outcome.isSuccess()) {
                // A refused code keeps the pending registration. Every other failure, such as
                // network, server or unknown errors, marks the account unavailable.
                if (isRefusedByService(outcome.error())) {
                    store.publishRejectedCode(outcome.error());
                } else {
                    store.publishFailure(outcome.error());
                }
                return;
            }
            // The code and the pending expiry are cleared; the token expiry is taken from the new
            // session.
            const AccountSession& session = outcome.value();
            store.assign([](AccountState& a) { a.connectionStatus = ConnectionStatus::connected; });
            store.assign([](AccountState& a) { a.pendingCodeSent = false; });
            store.assign([](AccountState& a) { a.pendingMessage = QStringLiteral("Connected"); });
            store.assign([](AccountState& a) { a.verificationCode.clear(); });
            store.assign([](AccountState& a) { a.pendingRegistrationExpiresAt.reset(); });
            store.assign([&](AccountState& a) { a.tokenExpiresAt = session.expiresAt; });
            store.send(QStringLiteral("Signed in as ") + session.email);
        });
}

void AccessStore::signOut() {
    // The service drops its session first. The state then resets to the default and the sink
    // reports the sign-out.
    authService_->signOut();
    setAccount(AccountState{});
    send(QStringLiteral("Signed out"));
}

} // namespace tavrin

#include "moc_AccessStore.cpp"
