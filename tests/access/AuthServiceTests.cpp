#include "AccountFixture.h"

#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

using AuthServiceTest = test::AccountFixture;
const QString kEmailKey = AuthService::pendingRegistrationEmailKey;
const QString kExpiryKey = AuthService::pendingRegistrationExpiryKey;

QDateTime wholeSecondsFromNow(int seconds) {
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch() + seconds, QTimeZone::utc());
}

} // namespace

TEST_F(AuthServiceTest, PendingRegistrationExpiryAndEntries) {
    const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(1);
    storePending("me@example.org", ahead);
    EXPECT_EQ(auth->loadPendingRegistration(), (PendingRegistrationState{"me@example.org", ahead}));

    storePending("me@example.org", QDateTime::currentDateTimeUtc());
    EXPECT_FALSE(auth->loadPendingRegistration());
    EXPECT_FALSE(hasDefault(kEmailKey));
    EXPECT_FALSE(hasDefault(kExpiryKey));

    storePending("", ahead);
    EXPECT_FALSE(auth->loadPendingRegistration());
    EXPECT_TRUE(hasDefault(kEmailKey));
    EXPECT_TRUE(hasDefault(kExpiryKey));

    defaults()->clear();
    storePending("me@example.org", QVariant());
    EXPECT_FALSE(auth->loadPendingRegistration());
    EXPECT_TRUE(hasDefault(kEmailKey));

    storePending("me@example.org", QStringLiteral("2099-01-01T00:00:00Z"));
    EXPECT_FALSE(auth->loadPendingRegistration());
    EXPECT_TRUE(hasDefault(kExpiryKey));
}

TEST_F(AuthServiceTest, RegistrationReplacesThePendingOneOnlyOnSuccess) {
    const QDateTime first = wholeSecondsFromNow(600);
    service.reply(200, registrationAnswer(first));
    auth->registerEmail("me@example.org");
    EXPECT_EQ(auth->loadPendingRegistration(), (PendingRegistrationState{"me@example.org", first}));
    EXPECT_EQ(defaults()->value(kExpiryKey).typeId(), QMetaType::QDateTime);

    service.reply(503, "down");
    EXPECT_THROW(auth->registerEmail("other@example.org"), AccessAPIError);
    EXPECT_EQ(auth->loadPendingRegistration(), (PendingRegistrationState{"me@example.org", first}));

    const QDateTime second = wholeSecondsFromNow(900);
    service.reply(200, registrationAnswer(second));
    auth->registerEmail("other@example.org");
    EXPECT_EQ(auth->loadPendingRegistration(), (PendingRegistrationState{"other@example.org", second}));
}

TEST_F(AuthServiceTest, VerificationStoresTheSessionAndEndsThePendingRegistration) {
    const QDateTime pending = wholeSecondsFromNow(600);
    auth->savePendingRegistration("me@example.org", pending);

    service.reply(422, "wrong code");
    EXPECT_THROW(auth->verify("me@example.org", "000000"), AccessAPIError);
    EXPECT_TRUE(auth->loadPendingRegistration());
    EXPECT_FALSE(auth->currentSession());

    const QDateTime expiry = wholeSecondsFromNow(-60); // an expired session is still answered
    service.reply(200, tokenAnswer("tok-9", expiry));
    const AccountSession session = auth->verify("me@example.org", "123456");
    EXPECT_EQ(session, (AccountSession{"me@example.org", "tok-9", expiry}));
    EXPECT_EQ(auth->currentSession(), session);
    EXPECT_FALSE(hasDefault(kEmailKey));
    EXPECT_FALSE(hasDefault(kExpiryKey));
    EXPECT_EQ(credentials->readToken(), QString("tok-9"));
    QFile settings(settingsStore->filePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("tok-9"));

    auth->signOut();
    EXPECT_FALSE(auth->currentSession());
    rebuild();
    EXPECT_FALSE(auth->currentSession());
}

TEST_F(AuthServiceTest, SessionCountsForTheRunWhenTheSettingsCannotBeWritten) {
    rebuild(home.path() + "/missing-folder/settings.json");
    const QDateTime expiry = wholeSecondsFromNow(3600);
    service.reply(200, tokenAnswer("tok-1", expiry));
    const AccountSession session = auth->verify("me@example.org", "123456");
    EXPECT_EQ(auth->currentSession(), session);
}

TEST_F(AuthServiceTest, SigningOutWithNothingStoredLeavesNoEntries) {
    EXPECT_NO_THROW(auth->signOut());
    EXPECT_FALSE(auth->currentSession());
    EXPECT_TRUE(defaults()->allKeys().isEmpty());
}
