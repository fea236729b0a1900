/*
 * Tests for the account panel, each building it over the fixture's access store and the fake
 * service. Clicks and key presses go through QTest, and the checks read back both the panel's
 * widgets and the store's account. Registration and verification finish on the access store's pool
 * threads, so tests wait for the store's status or the last status message before checking. Two
 * tests set the pending registration's expiry to a fixed time and check when the panel clears it:
 * only once it is shown, and not before that time.
 */
#include "settings/AccountPanel.h"
#include "settings/SymbolTile.h"
#include "SettingsTestSupport.h"
#include "widgets/CapsuleLabel.h"
#include "widgets/SharedColors.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Holds one panel per test; tests set up the store first when the panel must start from a given
// account.
class AccountPanelTest : public test::SettingsFixture {
protected:
    // Replaces any earlier panel, so its state can only come from the store. Passing false builds
    // it hidden, so the expiry tests can check what happens before and after the first show.
    void makePanel(bool shown = true) {
        panel = std::make_unique<AccountPanel>(*accessStore);
        panel->resize(360, 240);
        if (shown) {
            panel->show();
        }
    }
    // Polls with test::waitUntil because requesting and verifying a code change the store's status
    // later, from its pool threads.
    void waitForStatus(ConnectionStatus status) {
        ASSERT_TRUE(test::waitUntil([&] { return accessStore->account().connectionStatus == status; }));
    }
    // What the panel shows: title, pill, form and message.
    void expectShown(const QString& title, const QString& pill, AccountPanel::Form form, const QString& message) {
        EXPECT_EQ(panel->titleLabel()->text(), title);
        EXPECT_EQ(panel->pill()->text(), pill);
        EXPECT_EQ(panel->form(), form);
        // Each form shows only its own controls: the email form has the field and the send button,
        // the code form has the code field and the register button, and the sign-out form has only
        // its button.
        EXPECT_EQ(panel->emailField()->isVisible(), form == AccountPanel::Form::email);
        EXPECT_EQ(panel->sendCodeButton()->isVisible(), form == AccountPanel::Form::email);
        EXPECT_EQ(panel->codeField()->isVisible(), form == AccountPanel::Form::code);
        EXPECT_EQ(panel->registerButton()->isVisible(), form == AccountPanel::Form::code);
        EXPECT_EQ(panel->signOutButton()->isVisible(), form == AccountPanel::Form::signOut);
        // The message label is hidden exactly when the expected message is empty, and otherwise
        // shows it as given.
        EXPECT_EQ(panel->messageLabel()->isVisible(), !message.isEmpty());
        EXPECT_EQ(panel->messageLabel()->text(), message);
    }
    // A registration waiting for its code until `expiry`, with the message the panel would get for
    // a sent code. Tests pass expiries in the past, the near future or ten minutes ahead to choose
    // the expiry case.
    static AccountState pendingUntil(const QDateTime& expiry) {
        AccountState state;
        state.connectionStatus = ConnectionStatus::pendingVerification;
        state.email = QStringLiteral("me@example.org");
        state.pendingCodeSent = true;
        state.pendingMessage = codeSentMessage(expiry);
        state.pendingRegistrationExpiresAt = expiry;
        return state;
    }

    std::unique_ptr<AccountPanel> panel;
};

TEST_F(AccountPanelTest, EachStateHasItsPresentation) {
    struct Case {
        ConnectionStatus status;
        Icon symbol;
        QColor color;
        const char* title;
        const char* description;
        const char* pill;
        AccountPanel::Form form;
    };
    const Case cases[] = {
        {ConnectionStatus::signedOut, Icon::person, SharedColors::secondaryText(), "Not signed in",
         "Enter your email to receive a verification code.", "Idle", AccountPanel::Form::email},
        {ConnectionStatus::pendingVerification, Icon::mailBadge, SharedColors::orange(), "Verification pending",
         "Check your inbox and confirm the code.", "Waiting", AccountPanel::Form::code},
        {ConnectionStatus::connected, Icon::verified, SharedColors::green(), "Connected",
         "Your session is active and ready for analysis.", "Live", AccountPanel::Form::signOut},
        {ConnectionStatus::unavailable, Icon::warning, SharedColors::red(), "Service unavailable",
         "The access API is not reachable right now.", "Offline", AccountPanel::Form::email},
    };
    // One panel serves all four cases, so it has to follow each setAccount without being rebuilt.
    makePanel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        AccountState state;
        state.connectionStatus = c.status;
        // The markup in the note has to come out as literal text, which the PlainText check below
        // confirms.
        state.pendingMessage = QStringLiteral("<i>note</i>");
        accessStore->setAccount(state);
        expectShown(c.title, c.pill, c.form, "<i>note</i>");
        EXPECT_EQ(panel->messageLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(panel->descriptionLabel()->text(), c.description);
        EXPECT_EQ(panel->statusTile()->symbol(), c.symbol);
        EXPECT_EQ(panel->statusTile()->symbolColor(), c.color);
        // The pill's text colour matches the status tile's symbol colour for each status.
        EXPECT_EQ(panel->pill()->style().textColor, c.color);
    }
}

TEST_F(AccountPanelTest, TypingWritesTheStoreAtEveryKeystrokeAndSurvivesReopening) {
    makePanel();
    int changes = 0;
    QObject::connect(accessStore.get(), &AccessStore::accountChanged, [&changes] { ++changes; });
    QTest::keyClicks(panel->emailField(), "a@b.c");
    // Five characters typed into the email field give five accountChanged signals, one per
    // keystroke.
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(accessStore->account().email, "a@b.c");

    panel.reset();
    // A fresh panel takes the typed address back from the store, not from the destroyed widget.
    makePanel();
    EXPECT_EQ(panel->emailField()->text(), "a@b.c");

    // A pending state ten minutes from expiry brings up the code form, whose typing also reaches
    // the store at once.
    accessStore->setAccount(pendingUntil(QDateTime::currentDateTimeUtc().addSecs(600)));
    QTest::keyClicks(panel->codeField(), "12");
    EXPECT_EQ(accessStore->account().verificationCode, "12");
}

TEST_F(AccountPanelTest, BlankAddressIsRefusedOnTheStatusLine) {
    makePanel();
    // Three spaces count as a blank address. The refusal goes only to the status sink, and the
    // panel keeps the idle email form with no message.
    QTest::keyClicks(panel->emailField(), "   ");
    QTest::mouseClick(panel->sendCodeButton(), Qt::LeftButton);
    EXPECT_EQ(statusMessages, QStringList{"Enter an email address first."});
    expectShown("Not signed in", "Idle", AccountPanel::Form::email, "");
}

TEST_F(AccountPanelTest, RegistrationSignInAndSignOut) {
    makePanel();
    QTest::keyClicks(panel->emailField(), "me@example.org");
    QTest::mouseClick(panel->sendCodeButton(), Qt::LeftButton);
    waitForStatus(ConnectionStatus::pendingVerification);
    // The panel's message is the store's pendingMessage, which the next line checks starts with
    // the sent-code text.
    expectShown("Verification pending", "Waiting", AccountPanel::Form::code, accessStore->account().pendingMessage);
    EXPECT_TRUE(panel->messageLabel()->text().startsWith("Code sent. Expires at "));
    EXPECT_EQ(statusMessages.last(), "Verification code sent.");

    // A typo keeps the code form, the typed code and the registration, with the service's text.
    QTest::keyClicks(panel->codeField(), "123465");
    QTest::mouseClick(panel->registerButton(), Qt::LeftButton);
    // The refusal arrives asynchronously, so the test waits until it is the last status message.
    ASSERT_TRUE(test::waitUntil([&] { return statusMessages.last() == test::FakeAuthentication::kRefusal; }));
    expectShown("Verification pending", "Waiting", AccountPanel::Form::code, test::FakeAuthentication::kRefusal);
    // The refusal text contains markup, and it must be shown as plain text.
    EXPECT_EQ(panel->messageLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel->codeField()->text(), "123465");
    // The failed code leaves the pending registration and its expiry in place.
    EXPECT_TRUE(accessStore->account().pendingRegistrationExpiresAt);

    panel->codeField()->clear();
    QTest::keyClicks(panel->codeField(), test::FakeAuthentication::kGoodCode);
    QTest::mouseClick(panel->registerButton(), Qt::LeftButton);
    waitForStatus(ConnectionStatus::connected);
    expectShown("Connected", "Live", AccountPanel::Form::signOut, "Connected");
    EXPECT_EQ(statusMessages.last(), "Signed in as me@example.org");

    QTest::mouseClick(panel->signOutButton(), Qt::LeftButton);
    // Checked straight after the click, with no wait: signing out takes effect before the click
    // returns and empties the email field.
    expectShown("Not signed in", "Idle", AccountPanel::Form::email, "");
    EXPECT_TRUE(panel->emailField()->text().isEmpty());
    EXPECT_EQ(statusMessages.last(), "Signed out");
}

TEST_F(AccountPanelTest, UnreachableServiceShowsTheEmailFormWithTheError) {
    makePanel();
    accessStore->setAccount(pendingUntil(QDateTime::currentDateTimeUtc().addSecs(600)));
    // The fake service treats "down" as a transport failure, which moves the account to
    // unavailable. The email form then returns with the failure text.
    QTest::keyClicks(panel->codeField(), "down");
    QTest::mouseClick(panel->registerButton(), Qt::LeftButton);
    waitForStatus(ConnectionStatus::unavailable);
    expectShown("Service unavailable", "Offline", AccountPanel::Form::email, "Connection refused");
}

TEST_F(AccountPanelTest, ExpiredRegistrationIsClearedAsSoonAsThePanelShows) {
    // The registration expired five seconds ago. A hidden panel leaves it in place even after
    // queued events run.
    accessStore->setAccount(pendingUntil(QDateTime::currentDateTimeUtc().addSecs(-5)));
    makePanel(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(accessStore->account().connectionStatus, ConnectionStatus::pendingVerification);
    panel->show();
    // Showing the panel finds the expiry passed and signs out, which also clears the address.
    waitForStatus(ConnectionStatus::signedOut);
    expectShown("Not signed in", "Idle", AccountPanel::Form::email, "");
    EXPECT_TRUE(panel->emailField()->text().isEmpty());
}

TEST_F(AccountPanelTest, RegistrationEndsAtItsExpiryOnlyWhileThePanelIsShown) {
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addMSecs(400);
    // The registration is saved in the fake service and restored into the store, so both agree on
    // the 400 ms expiry.
    auth->savePendingRegistration(QStringLiteral("me@example.org"), expiry);
    accessStore->restoreAccountState();
    makePanel(false);
    panel->show();
    // While shown, the panel watches the stored expiry.
    EXPECT_EQ(panel->watchedExpiry(), expiry);
    // Not while the window is closed: the next showing clears it.
    panel->hide();
    EXPECT_FALSE(panel->watchedExpiry());
    // Waits until 100 ms past the expiry with the panel hidden. Nothing clears the registration,
    // so the status stays pending.
    ASSERT_TRUE(test::waitUntil([&] { return QDateTime::currentDateTimeUtc() > expiry.addMSecs(100); }));
    EXPECT_EQ(accessStore->account().connectionStatus, ConnectionStatus::pendingVerification);
    panel->show();
    waitForStatus(ConnectionStatus::signedOut);
    EXPECT_FALSE(panel->watchedExpiry());

    // One that expires while shown is cleared at its expiry, not before.
    const QDateTime later = QDateTime::currentDateTimeUtc().addMSecs(400);
    AccountState pending = pendingUntil(later);
    // Both the store and the service get the new registration. The shown panel picks up its expiry
    // from the store's change alone.
    accessStore->setAccount(pending);
    auth->savePendingRegistration(pending.email, later);
    EXPECT_EQ(panel->watchedExpiry(), later);
    waitForStatus(ConnectionStatus::signedOut);
    // The sign-out came at the expiry or after it, never early.
    EXPECT_GE(QDateTime::currentDateTimeUtc(), later);
}

} // namespace
