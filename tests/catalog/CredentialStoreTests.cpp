#include "catalog/CredentialStore.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

void exerciseStore(CredentialStore& store) {
    EXPECT_EQ(store.readToken(), std::nullopt);
    EXPECT_NO_THROW(store.deleteToken());
    store.storeToken("first");
    store.storeToken("sécond token");
    EXPECT_EQ(store.readToken(), QString("sécond token"));
    store.deleteToken();
    EXPECT_EQ(store.readToken(), std::nullopt);
}

} // namespace

TEST(CredentialStoreTest, InMemoryStoreKeepsOneItem) {
    InMemoryCredentialStore store;
    EXPECT_FALSE(store.isPersistent());
    exerciseStore(store);
}

TEST(CredentialStoreTest, SecretServiceStoreRoundTrip) {
    if (!SecretServiceCredentialStore::isReachable()) {
        GTEST_SKIP() << "no Secret Service is reachable on the session bus";
    }
    // An account of its own, so that the user's real item is never touched.
    const QString account = "test-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    SecretServiceCredentialStore store(account);
    try {
        exerciseStore(store);
    } catch (const CredentialStoreError& error) {
        store.deleteToken();
        GTEST_SKIP() << "the Secret Service refused the test item: " << error.what();
    }
}
