/*
 * Drives an AccessStore against a loopback test service and checks the account state it publishes,
 * the texts it sends to its status sink, and what it leaves in the auth store. Each test queues
 * replies or a handler on the service, calls one store action, then waits for the sink to grow or
 * for a refresh callback before reading account(), the pending registration and the session. A
 * client aimed at a closed loopback port gives the case where nothing answers. Calling rebuild()
 * and then makeStore() starts a new store over the state already saved.
 */
#include "AccountFixture.h"
#include "library/AccessStore.h"

#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Builds a UTC time with no sub-second part, so expected expiries are whole seconds; 900 gives a
// time fifteen minutes ahead.
QDateTime wholeSecondsFromNow(int seconds) {
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + seconds, QTimeZone::utc());
}

// Builds the store on the fixture's client and auth store, and gathers every status text into sink
// in arrival order.
class AccessStoreTest : public test::AccountFixture {
protected:
    AccessStoreTest() { makeStore(client); }

    // Replacing the unique_ptr destroys the previous store. Tests call this again after changing
    // the client or calling rebuild(), so the new store uses them.
    void makeStore(std::shared_ptr<const AccessAPIClient> apiClient) {
        store = std::make_unique<AccessStore>(std::move(apiClient), auth);
        store->setStatusMessageSink([this](const QString& text) { sink.append(text); });
    }

    // A client whose service refuses connections.
    static std::shared_ptr<const AccessAPIClient> unreachableClient() {
        // The two-second limit bounds how long a test waits for the refused connection to turn
        // into an outcome.
        return std::make_shared<AccessAPIClient>(
            QStringLiteral("http://127.0.0.1:%1/v1/").arg(test::closedLoopbackPort()), std::chrono::seconds(2));
    }

    // Refresh reports only through its completion callback, not the sink, so the wait is on that
    // callback.
    void refresh() {
        bool done = false;
        store->refreshServiceStatus([&] { done = true; });
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
    }

    // Callers pass the running total they expect, e.g. 2 after their second action, since the sink
    // is never cleared within a test.
    void waitForSink(qsizetype count) { ASSERT_TRUE(test::waitUntil([&] { return sink.size() >= count; })); }

    std::unique_ptr<AccessStore> store;
    QStringList sink;
};

} // namespace

// Whitespace-only email and code are each refused with their own message, the state stays signed
// out, and the service sees no request at all.
TEST_F(AccessStoreTest, BlankInputsAreRefusedWithoutARequest) {
    store->setEmail(" \n\t \r\n");
    const AccountState before = store->account();
    store->requestVerificationCode();
    store->setEmail("me@example.org");
    store->setVerificationCode("   ");
    store->verifyCode();
    EXPECT_EQ(sink, (QStringList{"Enter an email address first.", "Enter the code you received by email."}));
    EXPECT_EQ(before.connectionStatus, ConnectionStatus::signedOut);
    EXPECT_EQ(store->account().connectionStatus, ConnectionStatus::signedOut);
    EXPECT_TRUE(service.requests().isEmpty());
}

// The request carries the trimmed email and saves it with the answer's expiry, while the account
// keeps the email exactly as typed.
TEST_F(AccessStoreTest, CodeRequestSendsAndStoresTheTrimmedEmail) {
    const QDateTime expiry = wholeSecondsFromNow(900);
    service.reply(200, registrationAnswer(expiry));
    store->setEmail("  me@example.org \n");
    store->requestVerificationCode();
    waitForSink(1);
    EXPECT_EQ(sink.last(), "Verification code sent.");
    EXPECT_EQ(service.requests().value(0).body, R"({"email":"me@example.org"})");
    EXPECT_EQ(auth->loadPendingRegistration(), (PendingRegistrationState{"me@example.org", expiry}));

    const AccountState& a = store->account();
    EXPECT_EQ(a.connectionStatus, ConnectionStatus::pendingVerification);
    EXPECT_TRUE(a.pendingCodeSent);
    EXPECT_EQ(a.pendingMessage, codeSentMessage(expiry));
    EXPECT_TRUE(a.pendingMessage.startsWith("Code sent. Expires at "));
    EXPECT_EQ(a.pendingRegistrationExpiresAt, expiry);
    EXPECT_EQ(a.email, "  me@example.org \n");

    // A failed retry makes the account unavailable with the HTTP text, but the registration saved
    // by the first request stays.
    service.reply(500, "boom");
    store->requestVerificationCode();
    waitForSink(2);
    EXPECT_EQ(sink.last(), "HTTP 500: boom");
    EXPECT_EQ(store->account().connectionStatus, ConnectionStatus::unavailable);
    EXPECT_EQ(store->account().pendingMessage, "HTTP 500: boom");
    EXPECT_EQ(auth->loadPendingRegistration(), (PendingRegistrationState{"me@example.org", expiry}));
}

// Each refused code leaves the whole pending state in place; the body is shown as sent, markup
// included, as the 422 case checks.
TEST_F(AccessStoreTest, RefusedCodeStaysPendingAndSuccessSignsIn) {
    const QDateTime pending = wholeSecondsFromNow(900);
    auth->savePendingRegistration("me@example.org", pending);
    store->restoreAccountState();
    store->setVerificationCode(" 123456 ");

    // Every refusal by the service keeps the registration, the code and the code form.
    const QList<std::pair<int, QByteArray>> refusals{
        {400, "Malformed code"}, {401, "Code expired"}, {403, "Too many attempts"}, {422, "Invalid <b>code</b>"}};
    for (const auto& [status, body] : refusals) {
        SCOPED_TRACE(status);
        const qsizetype before = sink.size();
        service.reply(status, body);
        store->verifyCode();
        waitForSink(before + 1);
        EXPECT_EQ(sink.last(), QString::fromUtf8(body));
        const AccountState& a = store->account();
        EXPECT_EQ(a.connectionStatus, ConnectionStatus::pendingVerification);
        EXPECT_EQ(a.pendingMessage, QString::fromUtf8(body));
        EXPECT_EQ(a.verificationCode, " 123456 ");
        EXPECT_EQ(a.email, "me@example.org");
        EXPECT_TRUE(a.pendingCodeSent);
        EXPECT_EQ(a.pendingRegistrationExpiresAt, pending);
        EXPECT_TRUE(auth->loadPendingRegistration());
        EXPECT_FALSE(auth->currentSession());
    }

    // After four refusals the sink holds four texts, so success is the fifth: refusals.size() + 1.
    const QDateTime expiry = wholeSecondsFromNow(86400);
    service.reply(200, tokenAnswer("tok-7", expiry));
    store->verifyCode();
    waitForSink(refusals.size() + 1);
    EXPECT_EQ(sink.last(), "Signed in as me@example.org");
    // The sent code is trimmed from " 123456 ", and signing in clears the code, the registration
    // and its expiry.
    EXPECT_EQ(service.requests().last().body, R"({"code":"123456","email":"me@example.org"})");
    const AccountState& a = store->account();
    EXPECT_EQ(a.connectionStatus, ConnectionStatus::connected);
    EXPECT_FALSE(a.pendingCodeSent);
    EXPECT_EQ(a.pendingMessage, "Connected");
    EXPECT_TRUE(a.verificationCode.isEmpty());
    EXPECT_FALSE(a.pendingRegistrationExpiresAt);
    EXPECT_EQ(a.tokenExpiresAt, expiry);
    EXPECT_FALSE(auth->loadPendingRegistration());
}

// Covers two failures: the service answers with 503, and no service answers at all.
TEST_F(AccessStoreTest, VerificationWithoutAWorkingServiceIsUnavailable) {
    const QDateTime pending = wholeSecondsFromNow(900);
    auth->savePendingRegistration("me@example.org", pending);
    store->restoreAccountState();
    store->setVerificationCode("123456");

    // The service answers but fails in itself.
    service.reply(503, "down");
    store->verifyCode();
    waitForSink(1);
    EXPECT_EQ(sink.last(), "HTTP 503: down");
    EXPECT_EQ(store->account().connectionStatus, ConnectionStatus::unavailable);
    EXPECT_EQ(store->account().pendingMessage, "HTTP 503: down");

    // No answer at all.
    client = unreachableClient();
    // Switching to the unreachable client needs a rebuilt fixture and a new store; restoring puts
    // back the saved registration.
    rebuild();
    makeStore(client);
    store->restoreAccountState();
    store->setVerificationCode("123456");
    store->verifyCode();
    waitForSink(2);
    const AccountState& a = store->account();
    EXPECT_EQ(a.connectionStatus, ConnectionStatus::unavailable);
    EXPECT_FALSE(a.pendingMessage.isEmpty());
    EXPECT_EQ(sink.last(), a.pendingMessage);
    // The code and the registration's expiry stay, so the expiry still ends the registration.
    EXPECT_EQ(a.verificationCode, "123456");
    EXPECT_EQ(a.pendingRegistrationExpiresAt, pending);
}

// Restores three saved states in turn against a service that never answers, checking how the
// unavailable notice joins each state's own message.
TEST_F(AccessStoreTest, LaunchAgainstAnUnreachableService) {
    makeStore(unreachableClient());

    // Neither a session nor a pending registration.
    store->restoreAccountState();
    refresh();
    EXPECT_EQ(store->account().connectionStatus, ConnectionStatus::unavailable);
    EXPECT_EQ(store->account().pendingMessage, "The access API is unavailable.");

    // A pending registration.
    const QDateTime pending = wholeSecondsFromNow(900);
    auth->savePendingRegistration("me@example.org", pending);
    store->restoreAccountState();
    refresh();
    EXPECT_EQ(store->account().connectionStatus, ConnectionStatus::pendingVerification);
    EXPECT_EQ(store->account().pendingMessage, codeSentMessage(pending) + " The access API is unavailable.");

    // A stored session.
    settingsStore->saveAccountSession(AccountSession{"me@example.org", "tok", wholeSecondsFromNow(60)});
    store->restoreAccountState();
    EXPECT_EQ(store->account().pendingMessage, "Connected");
    refresh();
    EXPECT_EQ(store->account().connectionStatus, ConnectionStatus::connected);
    EXPECT_EQ(store->account().pendingMessage, "Connected, but the access API is unavailable.");
    // None of the refreshes or restores wrote to the sink; they report only through the account
    // state.
    EXPECT_TRUE(sink.isEmpty());
}

TEST_F(AccessStoreTest, RefreshWithAGoodServiceAndNoSession) {
    int health = 0;
    // The post-increment makes only the first health check answer 503; every later one answers
    // 204.
    service.setHandler([&health](const test::LoopbackTestService::Request&) {
        test::LoopbackTestService::Reply reply;
        reply.status = health++ == 0 ? 503 : 204;
        reply.body = "";
        return reply;
    });
    store->restoreAccountState();
    refresh();
    EXPECT_EQ(store->account().connectionStatus, ConnectionStatus::unavailable);
    refresh();
    EXPECT_EQ(store->account().connectionStatus, ConnectionStatus::signedOut);
    EXPECT_TRUE(store->account().pendingMessage.isEmpty());

    // A message left by an earlier failure survives a successful refresh with no session.
    AccountState withError = store->account();
    withError.pendingMessage = "HTTP 500: earlier";
    store->setAccount(withError);
    refresh();
    EXPECT_EQ(store->account().pendingMessage, "HTTP 500: earlier");
}

TEST_F(AccessStoreTest, ExpiredPendingRegistrationRestoresSignedOut) {
    // The registration expired one second ago, so restoring drops it and also the typed email,
    // leaving a default state and no stored keys.
    auth->savePendingRegistration("me@example.org", wholeSecondsFromNow(-1));
    store->setEmail("typed@example.org");
    store->restoreAccountState();
    EXPECT_EQ(store->account(), AccountState{});
    EXPECT_TRUE(defaults()->allKeys().isEmpty());
}

TEST_F(AccessStoreTest, SignOutAlwaysEndsSignedOutAndStaysSoAfterARestart) {
    int changes = 0;
    // Signing out when already signed out still emits accountChanged once and posts "Signed out".
    QObject::connect(store.get(), &AccessStore::accountChanged, [&changes] { ++changes; });
    store->signOut();
    EXPECT_EQ(store->account(), AccountState{});
    EXPECT_EQ(sink, QStringList{"Signed out"});
    EXPECT_EQ(changes, 1);

    settingsStore->saveAccountSession(AccountSession{"me@example.org", "tok", wholeSecondsFromNow(3600)});
    rebuild();
    makeStore(client);
    store->restoreAccountState();
    EXPECT_EQ(store->account().connectionStatus, ConnectionStatus::connected);

    // This snapshot is loaded before signOut and saved after it with saveKeepingSession; the
    // restart must show no session, yet the theme change in it must persist.
    AppSettings settingsAtLaunch = settingsStore->loadNormalized();
    store->signOut();
    settingsAtLaunch.general.useSystemTheme = true;
    settingsStore->saveKeepingSession(settingsAtLaunch);
    EXPECT_FALSE(auth->currentSession());

    rebuild();
    makeStore(client);
    store->restoreAccountState();
    EXPECT_EQ(store->account(), AccountState{});
    EXPECT_TRUE(settingsStore->load().general.useSystemTheme);
}

TEST_F(AccessStoreTest, OutcomeIsDroppedWhenTheStoreIsGone) {
    // The 100 ms sleep delays the answer so the store is destroyed while its request is still in
    // flight.
    service.setHandler([](const test::LoopbackTestService::Request&) {
        QThread::msleep(100);
        return test::LoopbackTestService::Reply{200, registrationAnswer(wholeSecondsFromNow(900)), {}, {}};
    });
    store->setEmail("me@example.org");
    store->requestVerificationCode();
    store.reset();
    // The service's own work still happens; nothing reaches the deleted store.
    ASSERT_TRUE(test::waitUntil([&] { return auth->loadPendingRegistration().has_value(); }));
    // The always-false condition just waits the 100 ms limit, giving a late outcome time to reach
    // the sink if it were delivered.
    test::waitUntil([] { return false; }, 100);
    EXPECT_TRUE(sink.isEmpty());
}
