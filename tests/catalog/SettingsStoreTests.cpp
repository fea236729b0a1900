#include "TestSupport.h"
#include "catalog/AppSettingsStore.h"
#include "catalog/StorageLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimeZone>
#include <filesystem>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

constexpr auto kOwnerReadWrite = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// A credential store that refuses every write, as a locked keyring does.
class RefusingCredentialStore final : public CredentialStore {
public:
    std::optional<QString> readToken() override { return std::nullopt; }
    void storeToken(const QString&) override { throw CredentialStoreError("refused"); }
    void deleteToken() override { throw CredentialStoreError("refused"); }
    bool isPersistent() const override { return true; }
};

// Fails its first read, as a Secret Service that does not answer in time, then passes every
// call on to `inner`.
class FirstReadFailsCredentialStore final : public CredentialStore {
public:
    explicit FirstReadFailsCredentialStore(std::shared_ptr<CredentialStore> inner) : inner_(std::move(inner)) {}
    std::optional<QString> readToken() override {
        if (!failed_) {
            failed_ = true;
            throw CredentialStoreError("timed out");
        }
        return inner_->readToken();
    }
    void storeToken(const QString& token) override { inner_->storeToken(token); }
    void deleteToken() override { inner_->deleteToken(); }
    bool isPersistent() const override { return true; }

private:
    std::shared_ptr<CredentialStore> inner_;
    bool failed_ = false;
};

class SettingsStoreTest : public test::TempDataHomeTest {
protected:
    QString settingsPath() const { return QDir(home.appDir()).filePath(kSettingsFileName); }

    std::unique_ptr<AppSettingsStore> makeStore() {
        return std::make_unique<AppSettingsStore>(std::nullopt, credentials);
    }

    void writeFile(const QByteArray& bytes) {
        QDir().mkpath(home.appDir());
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readFile() const {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QJsonObject fileObject() const { return QJsonDocument::fromJson(readFile()).object(); }

    static QByteArray fileWith(const QString& aiAndURL, const QString& session = {}) {
        QString text = QStringLiteral(R"({"general":{},"savedFilters":[],%1%2})").arg(aiAndURL, session);
        return text.toUtf8();
    }

    static AccountSession session(const QString& token = QStringLiteral("tok-123")) {
        return AccountSession{"me@example.org", token, QDateTime::fromSecsSinceEpoch(2000000000, QTimeZone::utc())};
    }

    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
};

} // namespace

TEST_F(SettingsStoreTest, NoFileGivesDefaultsAndNothingIsWrittenUntilTheFirstChange) {
    auto store = makeStore();
    EXPECT_EQ(store->loadNormalized(), AppSettings::defaults());
    EXPECT_FALSE(QFileInfo::exists(settingsPath()));

    AppSettings changed = store->load();
    changed.general.useSystemTheme = true;
    store->saveKeepingSession(changed);
    ASSERT_TRUE(QFileInfo::exists(settingsPath()));
    EXPECT_EQ(std::filesystem::status(settingsPath().toStdString()).permissions(), kOwnerReadWrite);
    EXPECT_TRUE(makeStore()->load().general.useSystemTheme);
}

TEST_F(SettingsStoreTest, LegacyValuesAreRewrittenOnlyWhenNormalisationChangesSomething) {
    const QString url = defaultAccessAPIBaseURL();
    writeFile(fileWith(QStringLiteral(R"("aiAnalysis":{"enabled":true,"analyzeAutomaticallyAfterImport":false,)"
                                      R"("maximumTagsPerImage":15,"minimumConfidence":0.6},)"
                                      R"("accessAPIBaseURL":"https://example.org/predict")")));
    AppSettings loaded = makeStore()->loadNormalized();
    EXPECT_EQ(loaded.aiAnalysis.maximumTagsPerImage, 10);
    EXPECT_EQ(loaded.aiAnalysis.minimumConfidence, 0.25);
    EXPECT_EQ(loaded.accessAPIBaseURL, url);
    EXPECT_EQ(fileObject().value("aiAnalysis").toObject().value("maximumTagsPerImage").toInt(), 10);
    EXPECT_EQ(fileObject().value("accessAPIBaseURL").toString(), url);

    const QByteArray untouched = fileWith(QStringLiteral(
        R"("aiAnalysis":{"enabled":true,"analyzeAutomaticallyAfterImport":false,"maximumTagsPerImage":14,)"
        R"( "minimumConfidence":0.5},  "accessAPIBaseURL":"https://example.org/PREDICT")"));
    writeFile(untouched);
    loaded = makeStore()->loadNormalized();
    EXPECT_EQ(loaded.aiAnalysis.maximumTagsPerImage, 14);
    EXPECT_EQ(readFile(), untouched);
}

TEST_F(SettingsStoreTest, LegacyStartupModeIsDroppedByTheFirstSave) {
    writeFile(QByteArray(R"({"general":{"defaultStartupMode":"channel"},"aiAnalysis":{"enabled":true,)"
                         R"("analyzeAutomaticallyAfterImport":false,"maximumTagsPerImage":10,"minimumConfidence":0.25},)"
                         R"("savedFilters":[],"accessAPIBaseURL":"https://example.org/v1/"})"));
    auto store = makeStore();
    store->saveKeepingSession(store->loadNormalized());
    const QJsonObject general = fileObject().value("general").toObject();
    EXPECT_FALSE(general.contains("defaultStartupMode"));
    EXPECT_EQ(general.value("defaultReviewMode").toString(), "preview");
    EXPECT_EQ(general.size(), 4);
}

TEST_F(SettingsStoreTest, SettingsChangesNeverSignInOrOut) {
    auto store = makeStore();
    store->saveAccountSession(session());
    EXPECT_EQ(credentials->readToken(), QString("tok-123"));
    EXPECT_FALSE(readFile().contains("tok-123"));
    EXPECT_EQ(fileObject().value("accountSession").toObject().value("email").toString(), "me@example.org");

    // Reset to defaults while signed in: the defaults and the stored session.
    store->saveKeepingSession(AppSettings::defaults());
    EXPECT_TRUE(fileObject().contains("accountSession"));
    EXPECT_EQ(store->loadAccountSession(), session());

    // A stale copy that still carries the session must not sign the user back in after sign-out.
    AppSettings stale = store->load();
    store->clearAccountSession();
    EXPECT_EQ(credentials->readToken(), std::nullopt);
    stale.general.rememberLastFolder = false;
    store->saveKeepingSession(stale);
    EXPECT_FALSE(fileObject().contains("accountSession"));
    EXPECT_FALSE(makeStore()->loadAccountSession());
}

TEST_F(SettingsStoreTest, SessionSurvivesARestartThroughTheCredentialStoreOnly) {
    makeStore()->saveAccountSession(session());
    EXPECT_EQ(makeStore()->loadAccountSession(), session());

    // The file still names a session, but its token is gone: signed out.
    credentials->deleteToken();
    EXPECT_FALSE(makeStore()->loadAccountSession());
}

TEST_F(SettingsStoreTest, ATokenThatCannotBeReadDoesNotEndTheStoredSession) {
    makeStore()->saveAccountSession(session());

    AppSettingsStore store(std::nullopt, std::make_shared<FirstReadFailsCredentialStore>(credentials));
    EXPECT_FALSE(store.loadAccountSession());
    AppSettings changed = store.load();
    changed.general.useSystemTheme = true;
    store.saveKeepingSession(changed);
    EXPECT_EQ(credentials->readToken(), QString("tok-123"));
    EXPECT_EQ(fileObject().value("accountSession").toObject().value("email").toString(), "me@example.org");
    EXPECT_EQ(makeStore()->loadAccountSession(), session());
    EXPECT_TRUE(makeStore()->load().general.useSystemTheme);

    // An explicit sign-out still ends it.
    store.clearAccountSession();
    EXPECT_EQ(credentials->readToken(), std::nullopt);
    EXPECT_FALSE(fileObject().contains("accountSession"));
}

TEST_F(SettingsStoreTest, LegacyTokenMovesOutOfTheFile) {
    const QByteArray legacy = fileWith(
        QStringLiteral(R"("aiAnalysis":{"enabled":true,"analyzeAutomaticallyAfterImport":false,)"
                       R"("maximumTagsPerImage":10,"minimumConfidence":0.25},"accessAPIBaseURL":"https://example.org/v1/")"),
        QStringLiteral(R"(,"accountSession":{"email":"me@example.org","expiresAt":1021692800,"token":"tok-123"})"));
    writeFile(legacy);
    QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);

    auto store = makeStore();
    EXPECT_EQ(store->loadAccountSession(), session());
    EXPECT_EQ(credentials->readToken(), QString("tok-123"));
    EXPECT_FALSE(readFile().contains("token"));
    EXPECT_EQ(std::filesystem::status(settingsPath().toStdString()).permissions(), kOwnerReadWrite);
    EXPECT_EQ(makeStore()->loadAccountSession(), session());

    // A credential store that refuses the token: kept for this run only, still removed from the file.
    writeFile(legacy);
    AppSettingsStore refused(std::nullopt, std::make_shared<RefusingCredentialStore>());
    EXPECT_EQ(refused.loadAccountSession(), session());
    EXPECT_FALSE(readFile().contains("tok-123"));
    EXPECT_TRUE(readFile().contains("me@example.org"));
}

TEST_F(SettingsStoreTest, UndecodableFileRunsOnDefaultsAndSurvivesAsBackup) {
    const QByteArray truncated = R"({"general":{},"aiAnalysis":{"enabled":true,"savedFilters":[{"id":"0)";
    writeFile(truncated);
    auto store = makeStore();
    EXPECT_EQ(store->loadNormalized(), AppSettings::defaults());
    EXPECT_EQ(readFile(), truncated);

    AppSettings changed = AppSettings::defaults();
    changed.aiAnalysis.enabled = false;
    store->saveKeepingSession(changed);
    EXPECT_FALSE(AppSettingsStore(settingsPath(), credentials).load().aiAnalysis.enabled);
    QFile backup(settingsPath() + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), truncated);
}

TEST_F(SettingsStoreTest, UnreadableFileIsMovedAsideNotOverwritten) {
    AppSettings saved = AppSettings::defaults();
    saved.aiAnalysis.maximumTagsPerImage = 3;
    makeStore()->save(saved);
    const QByteArray original = readFile();
    QFile::setPermissions(settingsPath(), QFileDevice::Permissions());
    if (QFile file(settingsPath()); file.open(QIODevice::ReadOnly)) {
        QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        GTEST_SKIP() << "file permissions do not restrict this user";
    }

    auto store = makeStore();
    EXPECT_EQ(store->load(), AppSettings::defaults());
    AppSettings changed = AppSettings::defaults();
    changed.general.useSystemTheme = true;
    store->saveKeepingSession(changed);
    EXPECT_TRUE(AppSettingsStore(settingsPath(), credentials).load().general.useSystemTheme);
    QFile backup(settingsPath() + ".bak");
    QFile::setPermissions(backup.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), original);
}

TEST_F(SettingsStoreTest, FailedWriteIsNotAnErrorAndTheRunKeepsTheValue) {
    const QString path = home.path() + "/missing-folder/settings.json";
    AppSettingsStore store(path, credentials);
    AppSettings changed = AppSettings::defaults();
    changed.aiAnalysis.maximumTagsPerImage = 7;
    EXPECT_NO_THROW(store.save(changed));
    EXPECT_EQ(store.load().aiAnalysis.maximumTagsPerImage, 7);
    EXPECT_FALSE(QFileInfo::exists(path));

    // A sign-in whose write fails still counts for the run.
    EXPECT_NO_THROW(store.saveAccountSession(session()));
    EXPECT_EQ(store.loadAccountSession(), session());
}

TEST_F(SettingsStoreTest, AWriteThatRunsOutOfSpaceKeepsTheOldFileAndIsReported) {
    AppSettings saved = AppSettings::defaults();
    saved.savedFilters.append(LibraryFilterPreset{});
    makeStore()->save(saved);
    const QByteArray before = readFile();
    ASSERT_FALSE(before.isEmpty());

    auto store = makeStore();
    QStringList reported;
    store->setFailureReporter([&](const QString& text) { reported.append(text); });
    AppSettings changed = store->load();
    changed.general.useSystemTheme = true;
    bool written = true;
    {
        // Every file may hold a few bytes only, as on a disk that is full.
        test::FileSizeLimit full(16);
        written = store->saveKeepingSession(changed);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(), before);
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(settingsPath())) << reported[0].toStdString();
    EXPECT_EQ(QDir(home.appDir()).entryList(QDir::Files), QStringList{kSettingsFileName});
    // The run keeps the new value, and a later save writes it.
    EXPECT_TRUE(store->load().general.useSystemTheme);
    EXPECT_TRUE(store->saveKeepingSession(store->load()));
    EXPECT_TRUE(makeStore()->load().general.useSystemTheme);
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(SettingsStoreTest, AChangeIsAppliedToTheStoredSettingsWhatEverWroteThem) {
    // Two stores over one file, as two programs over one data folder would have.
    auto mine = makeStore();
    auto other = makeStore();
    ASSERT_EQ(mine->load(), other->load());

    AppSettingsStore::UpdateOutcome outcome =
        other->updateKeepingSession([](AppSettings& settings) { settings.aiAnalysis.maximumTagsPerImage = 7; });
    EXPECT_FALSE(outcome.failure);
    outcome = mine->updateKeepingSession([](AppSettings& settings) { settings.general.useSystemTheme = true; });
    EXPECT_FALSE(outcome.failure);
    // The other's change is not written back over: each change went to the stored value.
    EXPECT_EQ(outcome.settings.aiAnalysis.maximumTagsPerImage, 7);
    EXPECT_TRUE(outcome.settings.general.useSystemTheme);
    const AppSettings stored = makeStore()->load();
    EXPECT_EQ(stored.aiAnalysis.maximumTagsPerImage, 7);
    EXPECT_TRUE(stored.general.useSystemTheme);

    // A change that cannot be written says why, and the running value keeps it.
    {
        test::FileSizeLimit full(16);
        outcome = mine->updateKeepingSession([](AppSettings& settings) { settings.general.rememberLastFolder = false; });
    }
    ASSERT_TRUE(outcome.failure);
    EXPECT_TRUE(outcome.failure->contains(settingsPath())) << outcome.failure->toStdString();
    EXPECT_FALSE(outcome.settings.general.rememberLastFolder);
    EXPECT_TRUE(makeStore()->load().general.rememberLastFolder);
}

TEST_F(SettingsStoreTest, TheBackupOfADamagedFileHoldsNoTokenAndOnlyItsOwnerReadsIt) {
    const QString backupPath = settingsPath() + ".bak";
    struct Case {
        QByteArray damaged;
        bool kept;
    };
    const Case cases[] = {
        // Decodable JSON of the wrong shape: kept without the token.
        {R"({"general":7,"accountSession":{"email":"me@example.org","expiresAt":1,"token":"tok-123"}})", true},
        // Cut short inside the session: nothing is kept.
        {R"({"general":{},"accountSession":{"email":"me@example.org","token":"tok-1)", false},
        {R"({"general":{},"accountSession":{"email":"me@example.org","to\u006Ben":"tok-1)", false},
        // Cut short without a token: kept as it is.
        {R"({"general":{},"savedFilters":[{"name":"Keepers)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged.toStdString());
        QFile::remove(backupPath);
        writeFile(c.damaged);
        auto store = makeStore();
        EXPECT_EQ(store->load(), AppSettings::defaults());
        store->saveKeepingSession(AppSettings::defaults());
        EXPECT_FALSE(readFile().contains("tok-1"));
        QFile backup(backupPath);
        ASSERT_EQ(backup.exists(), c.kept);
        if (c.kept) {
            ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
            const QByteArray kept = backup.readAll();
            EXPECT_FALSE(kept.contains("tok-123"));
            EXPECT_TRUE(kept.contains("general"));
            EXPECT_EQ(std::filesystem::status(backupPath.toStdString()).permissions(), kOwnerReadWrite);
        }
    }
}

TEST_F(SettingsStoreTest, ABackupThatCannotBeMadeIsReportedAndSavesGoOn) {
    writeFile(R"({"general":{},"savedFilters":[)");
    // A folder where the backup would go.
    ASSERT_TRUE(QDir().mkpath(settingsPath() + ".bak/occupied"));
    auto store = makeStore();
    QStringList reported;
    store->setFailureReporter([&](const QString& text) { reported.append(text); });
    AppSettings changed = store->load();
    changed.general.rememberLastFolder = false;
    EXPECT_TRUE(store->saveKeepingSession(changed));
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains(".bak")) << reported[0].toStdString();
    EXPECT_FALSE(makeStore()->load().general.rememberLastFolder);

    changed.general.useSystemTheme = true;
    EXPECT_TRUE(store->saveKeepingSession(changed));
    EXPECT_TRUE(makeStore()->load().general.useSystemTheme);
    EXPECT_EQ(reported.size(), 1);
}

TEST_F(SettingsStoreTest, AnAddressTheClientMayNotUseIsReplacedAtStart) {
    for (const char* refused : {"http://example.org/v1/", "http://user:secret@10.1.2.3/v1/", "not a url", ""}) {
        SCOPED_TRACE(refused);
        writeFile(fileWith(QStringLiteral(R"("aiAnalysis":{"enabled":true,"analyzeAutomaticallyAfterImport":false,)"
                                          R"("maximumTagsPerImage":10,"minimumConfidence":0.25},)"
                                          R"("accessAPIBaseURL":"%1")")
                               .arg(QString::fromLatin1(refused))));
        EXPECT_EQ(makeStore()->loadNormalized().accessAPIBaseURL, defaultAccessAPIBaseURL());
        EXPECT_EQ(fileObject().value("accessAPIBaseURL").toString(), defaultAccessAPIBaseURL());
    }
    for (const char* kept : {"https://example.org/api/v1/", "http://127.0.0.1:8080/v1/", "http://[::1]/v1/",
                             "http://localhost:9/"}) {
        SCOPED_TRACE(kept);
        AppSettings settings = AppSettings::defaults();
        settings.accessAPIBaseURL = QString::fromLatin1(kept);
        EXPECT_EQ(settings.normalized(), settings);
    }
    EXPECT_EQ(describeAccessAPIBaseURL("http://user:secret@10.1.2.3/v1/"), "http://10.1.2.3/v1/");
    EXPECT_EQ(describeAccessAPIBaseURL("ht tp://user:secret@x\n/"), "ht tp://x\\n/");
}
