#include "catalog/AppSettingsStore.h"

#include "catalog/StorageLayout.h"
#include "core/Json.h"
#include "core/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <sys/stat.h>

namespace tavrin {

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString defaultSettingsFilePath() {
    return QDir(applicationSupportDirectory()).filePath(kSettingsFileName);
}

// Writes the bytes to a temporary file beside `path`, readable by the owner only from the start,
// and renames it over `path`. Unbuffered, so a write that fails (a full disk, a file size limit)
// is seen here rather than lost in a buffer flushed at commit. On failure `path` is untouched.
bool writeOwnerOnlyFile(const QString& path, const QByteArray& bytes, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !file.setPermissions(kOwnerOnly) ||
        file.write(bytes) != bytes.size() || !file.flush() || !file.commit()) {
        error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

// The damaged file as it may be kept: JSON that still parses loses its session's token; text
// that does not parse is kept only when it cannot hold a token (no "token" key, and no escape
// that could spell one). None when it cannot be kept.
std::optional<QByteArray> backupBytesWithoutToken(const QByteArray& bytes) {
    QJsonParseError parseError{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        QJsonObject object = document.object();
        QJsonObject session = object.value(QLatin1String("accountSession")).toObject();
        if (session.contains(QLatin1String("token"))) {
            session.remove(QLatin1String("token"));
            object.insert(QLatin1String("accountSession"), session);
            return QJsonDocument(object).toJson(QJsonDocument::Compact);
        }
        return bytes;
    }
    if (bytes.contains("\\u") || QString::fromUtf8(bytes).contains(QLatin1String("token"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

AppSettingsStore::AppSettingsStore(std::optional<QString> filePath, std::shared_ptr<CredentialStore> credentials)
    : filePath_(filePath ? *filePath : defaultSettingsFilePath()),
      credentials_(credentials ? std::move(credentials) : makeSystemCredentialStore()) {}

void AppSettingsStore::setFailureReporter(FailureReporter reporter) {
    std::lock_guard lock(mutex_);
    failureReporter_ = std::move(reporter);
}

void AppSettingsStore::reportFailures() {
    QStringList failures;
    FailureReporter reporter;
    {
        std::lock_guard lock(mutex_);
        failures.swap(pendingFailures_);
        reporter = failureReporter_;
    }
    if (reporter) {
        for (const QString& text : std::as_const(failures)) {
            reporter(text);
        }
    }
}

AppSettings AppSettingsStore::load() {
    AppSettings result;
    {
        std::lock_guard lock(mutex_);
        result = loadLocked();
    }
    reportFailures();
    return result;
}

AppSettings AppSettingsStore::loadNormalized() {
    AppSettings normalized;
    {
        std::lock_guard lock(mutex_);
        const AppSettings loaded = loadLocked();
        normalized = loaded.normalized();
        if (normalized.accessAPIBaseURL != loaded.accessAPIBaseURL &&
            !isPermittedAccessAPIBaseURL(loaded.accessAPIBaseURL)) {
            qCWarning(lcSettings).noquote() << "The stored access service address" << describeAccessAPIBaseURL(loaded.accessAPIBaseURL)
                                            << "is not allowed (https, or http to this machine only); using the default"
                                            << normalized.accessAPIBaseURL;
        }
        if (!(normalized == loaded)) {
            saveLocked(normalized);
        }
    }
    reportFailures();
    return normalized;
}

bool AppSettingsStore::save(const AppSettings& settings) {
    bool written = false;
    {
        std::lock_guard lock(mutex_);
        written = saveLocked(settings);
    }
    reportFailures();
    return written;
}

bool AppSettingsStore::saveKeepingSession(const AppSettings& settings) {
    bool written = false;
    {
        std::lock_guard lock(mutex_);
        AppSettings value = settings;
        value.accountSession = loadLocked().accountSession;
        written = saveLocked(value);
    }
    reportFailures();
    return written;
}

AppSettingsStore::UpdateOutcome AppSettingsStore::updateKeepingSession(const std::function<void(AppSettings&)>& change) {
    UpdateOutcome outcome;
    {
        std::lock_guard lock(mutex_);
        const std::optional<FileStamp> onDisk = currentFileStampLocked();
        if (cachedSettings_ && onDisk && onDisk != seenFileStamp_) {
            // Another program wrote the file: its content is the stored value the change applies to.
            cachedSettings_.reset();
            knownStoredToken_.reset();
        }
        AppSettings value = loadLocked();
        const std::optional<AccountSession> session = value.accountSession;
        change(value);
        outcome.settings = value;
        value.accountSession = session;
        saveLocked(value);
        outcome.failure = lastWriteFailure_;
    }
    reportFailures();
    return outcome;
}

std::optional<AppSettingsStore::FileStamp> AppSettingsStore::currentFileStampLocked() const {
    struct stat info {};
    if (::stat(QFile::encodeName(filePath_).constData(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                     quint64(info.st_ino)};
}

std::optional<AccountSession> AppSettingsStore::loadAccountSession() {
    return load().accountSession;
}

void AppSettingsStore::saveAccountSession(const AccountSession& session) {
    {
        std::lock_guard lock(mutex_);
        AppSettings value = loadLocked();
        value.accountSession = session;
        saveLocked(value);
    }
    reportFailures();
}

void AppSettingsStore::clearAccountSession() {
    {
        std::lock_guard lock(mutex_);
        AppSettings value = loadLocked();
        unreadableSession_.reset();
        value.accountSession.reset();
        saveLocked(value);
    }
    reportFailures();
}

AppSettings AppSettingsStore::loadLocked() {
    if (cachedSettings_) {
        return *cachedSettings_;
    }
    AppSettings result = AppSettings::defaults();
    seenFileStamp_ = currentFileStampLocked();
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

bool AppSettingsStore::saveLocked(const AppSettings& settings) {
    cachedSettings_ = settings;
    if (settings.accountSession) {
        unreadableSession_.reset();
    }
    if (unreadableSession_) {
        AppSettings kept = settings;
        kept.accountSession = unreadableSession_;
        return writeFileLocked(kept);
    }
    syncCredentialLocked(settings.accountSession);
    return writeFileLocked(settings);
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
    if (damagedFilePending_) {
        backUpDamagedFileLocked();
    }
    const QByteArray bytes = QJsonDocument(settings.toJson()).toJson(QJsonDocument::Compact);
    QString error;
    if (!writeOwnerOnlyFile(filePath_, bytes, error)) {
        qCWarning(lcSettings) << "Could not write the settings file" << filePath_ << ':' << error;
        lastWriteFailure_ = QStringLiteral("The settings could not be saved to %1: %2").arg(filePath_, error);
        pendingFailures_.append(*lastWriteFailure_);
        return false;
    }
    lastWriteFailure_.reset();
    seenFileStamp_ = currentFileStampLocked();
    return true;
}

void AppSettingsStore::backUpDamagedFileLocked() {
    // Tried once: a backup that cannot be made is reported, and the settings are saved all the
    // same rather than never again.
    damagedFilePending_ = false;
    if (!QFileInfo::exists(filePath_)) {
        return;
    }
    const QString backup = filePath_ + QStringLiteral(".bak");
    QString error;
    QFile damaged(filePath_);
    if (damaged.open(QIODevice::ReadOnly)) {
        const std::optional<QByteArray> kept = backupBytesWithoutToken(damaged.readAll());
        damaged.close();
        if (!kept) {
            // An account token never goes into another file; the damaged file's settings are lost.
            qCWarning(lcSettings) << "The damaged settings file" << filePath_
                                  << "names an account token; it is replaced without a backup";
            return;
        }
        if (writeOwnerOnlyFile(backup, *kept, error)) {
            return;
        }
    } else {
        // A file that cannot be read is moved aside as it is; it gets no new copy of anything.
        QFile::remove(backup);
        if (QFile::rename(filePath_, backup)) {
            QFile::setPermissions(backup, kOwnerOnly);
            return;
        }
        error = damaged.errorString();
    }
    qCWarning(lcSettings) << "Could not keep the damaged settings file as" << backup << ':' << error;
    pendingFailures_.append(
        QStringLiteral("The damaged settings file could not be kept as %1: %2").arg(backup, error));
}

} // namespace tavrin
