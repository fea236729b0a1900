#pragma once

#include "catalog/AccountSession.h"
#include "catalog/LibraryFilters.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace tavrin {

// The working mode.
enum class AppMode { review, develop, learn };
inline constexpr std::array<AppMode, 3> kAllAppModes{AppMode::review, AppMode::develop, AppMode::learn};
QString rawValue(AppMode mode);
QString title(AppMode mode);
size_t hashValue(AppMode mode) noexcept;

// The sub-mode of Review.
enum class ReviewMode { grid, preview };
inline constexpr std::array<ReviewMode, 2> kAllReviewModes{ReviewMode::grid, ReviewMode::preview};
QString rawValue(ReviewMode mode);
size_t hashValue(ReviewMode mode) noexcept;

struct GeneralSettings {
    AppMode defaultAppMode = AppMode::review;
    ReviewMode defaultReviewMode = ReviewMode::grid;
    bool useSystemTheme = false;
    bool rememberLastFolder = true;

    bool operator==(const GeneralSettings& other) const = default;

    // Writes the four current keys only; the legacy "defaultStartupMode" is read, never written.
    QJsonObject toJson() const;
    static GeneralSettings fromJson(const QJsonObject& object);
};
size_t hashValue(const GeneralSettings& settings) noexcept;

struct AIAnalysisSettings {
    bool enabled = true;
    bool analyzeAutomaticallyAfterImport = false;
    int maximumTagsPerImage = 10;
    double minimumConfidence = 0.25;

    bool operator==(const AIAnalysisSettings& other) const = default;

    QJsonObject toJson() const;
    static AIAnalysisSettings fromJson(const QJsonObject& object);
};
size_t hashValue(const AIAnalysisSettings& settings) noexcept;

// The base URL a fresh installation talks to, and the host of the retired service that
// normalisation replaces; both are fixed when the application is built.
QString defaultAccessAPIBaseURL();
QString formerAccessAPIHost();

// Whether the access client may talk to this base URL: an absolute https URL with a host, or
// plain http to this machine only (a loopback host), since plain http would expose the token.
bool isPermittedAccessAPIBaseURL(const QString& text);
// "localhost", 127.0.0.0/8 in dotted form (also IPv4-mapped) and ::1, as a URL's host gives them.
bool isLoopbackHostName(const QString& host);
// The address for a log line: without any user name or password, control characters escaped.
QString describeAccessAPIBaseURL(const QString& text);

// The whole content of the settings file.
struct AppSettings {
    GeneralSettings general;
    AIAnalysisSettings aiAnalysis;
    QList<LibraryFilterPreset> savedFilters;
    QString accessAPIBaseURL = defaultAccessAPIBaseURL();
    std::optional<AccountSession> accountSession;

    bool operator==(const AppSettings& other) const = default;

    static AppSettings defaults();

    // The file form: the session appears as "email" and "expiresAt" only, never its token.
    QJsonObject toJson() const;
    // Reads a session's legacy "token" key when present (an empty token otherwise), so that
    // the settings store can move it into the credential store.
    static AppSettings fromJson(const QJsonObject& object);

    // Legacy values replaced: 15 tags become 10, a confidence of exactly 0.6 becomes 0.25, and a
    // base URL naming the former host or "/predict", or one the access client may not use,
    // becomes the default. Pure.
    AppSettings normalized() const;
};
size_t hashValue(const AppSettings& settings) noexcept;

} // namespace tavrin
