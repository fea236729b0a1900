#include "catalog/AppSettingsStore.h"

#include "catalog/StorageLayout.h"
#include "core/Json.h"
#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace tavrin {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString defaultSettingsFilePath() {
    return QDir(applicationSupportDirectory()).filePath(kSettingsFileName);
}

} // namespace

AppSettingsStore::AppSettingsStore(std::optional<QString> filePath, std::shared_ptr<CredentialStore> credentials)
    : filePath_(filePath ? *filePath : defaultSettingsFilePath()),
      credentials_(credentials ? std::move(credentials) : makeSystemCredentialStore()) {}

AppSettings AppSettingsStore::load() {
    std::lock_guard lock(mutex_);
    return loadLocked();
}

AppSettings AppSettingsStore::loadNormalized() {
    std::lock_guard lock(mutex_);
    const AppSettings loaded = loadLocked();
    const AppSettings normalized = loaded.normalized();
    if (!(normalized == loaded)) {
        saveLocked(normalized);
    }
    return normalized;
}

void AppSettingsStore::save(const AppSettings& settings) {
    std::lock_guard lock(mutex_);
    saveLocked(settings);
}

void AppSettingsStore::saveKeepingSession(const AppSettings& settings) {
    std::lock_guard lock(mutex_);
    AppSettings value = settings;
    value.accountSession = loadLocked().accountSession;
    saveLocked(value);
}

std::optional<AccountSession> AppSettingsStore::loadAccountSession() {
    std::lock_guard lock(mutex_);
    return loadLocked().accountSession;
}

void AppSettingsStore::saveAccountSession(const AccountSession& session) {
    std::lock_guard lock(mutex_);
    AppSettings value = loadLocked();
    value.accountSession = session;
    saveLocked(value);
}

void AppSettingsStore::clearAccountSession() {
    std::lock_guard lock(mutex_);
    AppSettings value = loadLocked();
    unreadableSession_.reset();
    value.accountSession.reset();
    saveLocked(value);
}

AppSettings AppSettingsStore::loadLocked() {
    if (cachedSettings_) {
        return *cachedSettings_;
    }
    AppSettings result = AppSettings::defaults();
    QFile file(filePath_);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        try {
            result = AppSettings::fromJson(json::parseObject(bytes));
        } catch (const std::exception& error) {
            // The run goes on with the defaults; the damaged file is kept aside at the first save.
            qCWarning(lcSettings) << "Settings file" << filePath_ << "could not be decoded; using the defaults:"
                                  << error.what();
            result = AppSettings::defaults();
            damagedFilePending_ = true;
        }
    } else if (QFileInfo::exists(filePath_)) {
        // A file that exists but cannot be read still holds the user's settings: it is kept aside
        // like an undecodable one rather than silently replaced.
        qCWarning(lcSettings) << "Settings file" << filePath_ << "could not be read; using the defaults:"
                              << file.errorString();
        damagedFilePending_ = true;
    }

    if (result.accountSession) {
        AccountSession& session = *result.accountSession;
        if (!session.token.isEmpty()) {
            // A file of the earlier form: the token moves to the credential store and leaves the
            // file at once. Without a store that persists, it lasts for this run only.
            try {
                credentials_->storeToken(session.token);
                knownStoredToken_ = std::optional<QString>(session.token);
            } catch (const std::exception& error) {
                qCWarning(lcSettings) << "Could not move the account token to the credential store:" << error.what();
                knownStoredToken_.reset();
            }
            cachedSettings_ = result;
            writeFileLocked(result);
            return result;
        }
        std::optional<QString> stored;
        try {
            stored = credentials_->readToken();
            knownStoredToken_ = stored;
        } catch (const std::exception& error) {
            // The run goes on signed out, but the stored session is not given up for a passing
            // failure: it stays in the file and the credential store until a sign-in or sign-out.
            qCWarning(lcSettings) << "Could not read the account token:" << error.what();
            unreadableSession_ = session;
        }
        if (stored && !stored->isEmpty()) {
            session.token = *stored;
        } else {
            result.accountSession.reset();
        }
    }
    cachedSettings_ = result;
    return result;
}

void AppSettingsStore::saveLocked(const AppSettings& settings) {
    cachedSettings_ = settings;
    if (settings.accountSession) {
        unreadableSession_.reset();
    }
    if (unreadableSession_) {
        AppSettings kept = settings;
        kept.accountSession = unreadableSession_;
        writeFileLocked(kept);
        return;
    }
    syncCredentialLocked(settings.accountSession);
    writeFileLocked(settings);
}

void AppSettingsStore::syncCredentialLocked(const std::optional<AccountSession>& session) {
    try {
        if (!knownStoredToken_) {
            knownStoredToken_ = credentials_->readToken();
        }
        if (session) {
            if (*knownStoredToken_ != session->token) {
                credentials_->storeToken(session->token);
                knownStoredToken_ = std::optional<QString>(session->token);
            }
        } else if (knownStoredToken_->has_value()) {
            credentials_->deleteToken();
            knownStoredToken_ = std::optional<QString>();
        }
    } catch (const std::exception& error) {
        // The in-memory value keeps the session for this run.
        qCWarning(lcSettings) << "Credential store refused the account token:" << error.what();
        knownStoredToken_.reset();
    }
}

bool AppSettingsStore::writeFileLocked(const AppSettings& settings) {
    if (damagedFilePending_ && !backUpDamagedFileLocked()) {
        // Never replace the only copy of settings the user may still recover.
        return false;
    }
    const QByteArray bytes = QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact);
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(kOwnerOnly) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        qCWarning(lcSettings) << "Could not write the settings file" << filePath_ << ':' << file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

bool AppSettingsStore::backUpDamagedFileLocked() {
    if (!QFileInfo::exists(filePath_)) {
        damagedFilePending_ = false;
        return true;
    }
    const QString backup = filePath_ + QStringLiteral(".bak");
    if (QFileInfo::exists(backup) && !QFile::remove(backup)) {
        qCWarning(lcSettings) << "Could not replace the settings backup" << backup;
        return false;
    }
    // A copy keeps the original in place until the new file replaces it; a file that cannot be
    // read is moved aside instead.
    if (!QFile::copy(filePath_, backup) && !QFile::rename(filePath_, backup)) {
        qCWarning(lcSettings) << "Could not keep the damaged settings file as" << backup;
        return false;
    }
    QFile::setPermissions(backup, kOwnerOnly);
    damagedFilePending_ = false;
    return true;
}

} // namespace tavrin
