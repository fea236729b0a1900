#include "catalog/AppSettings.h"

#include "core/Dates.h"
#include "core/Hashing.h"
#include "core/Json.h"
#include "core/PrintableText.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <QUrl>
#include <limits>

#ifndef TAVRIN_DEFAULT_ACCESS_API_BASE_URL
#error "TAVRIN_DEFAULT_ACCESS_API_BASE_URL must be defined by the build"
#endif
#ifndef TAVRIN_FORMER_ACCESS_API_HOST
#error "TAVRIN_FORMER_ACCESS_API_HOST must be defined by the build"
#endif

namespace tavrin {

namespace {

template <typename Mode, size_t N>
std::optional<Mode> modeFromRaw(const std::array<Mode, N>& all, const QString& raw) {
    for (Mode mode : all) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

template <typename Mode, size_t N>
Mode requireMode(const std::array<Mode, N>& all, const QString& raw, const QString& key) {
    if (const auto mode = modeFromRaw(all, raw)) {
        return *mode;
    }
    throw DecodingError(QStringLiteral("Unknown value \"%1\" for \"%2\"").arg(raw, key));
}

QJsonObject sessionToJson(const AccountSession& session) {
    return QJsonObject{{QStringLiteral("email"), session.email},
                       {QStringLiteral("expiresAt"), referenceSeconds(session.expiresAt)}};
}

AccountSession sessionFromJson(const QJsonObject& o) {
    AccountSession session;
    session.email = json::requireString(o, QStringLiteral("email"));
    session.expiresAt = dateFromReferenceSeconds(json::requireDouble(o, QStringLiteral("expiresAt")));
    session.token = json::optionalString(o, QStringLiteral("token")).value_or(QString());
    return session;
}

} // namespace

QString rawValue(AppMode mode) {
    switch (mode) {
    case AppMode::review: return QStringLiteral("review");
    case AppMode::develop: return QStringLiteral("develop");
    case AppMode::learn: return QStringLiteral("learn");
    }
    return {};
}

QString title(AppMode mode) {
    switch (mode) {
    case AppMode::review: return QStringLiteral("Review");
    case AppMode::develop: return QStringLiteral("Develop");
    case AppMode::learn: return QStringLiteral("Learn");
    }
    return {};
}

size_t hashValue(AppMode mode) noexcept { return qHash(rawValue(mode)); }

QString rawValue(ReviewMode mode) {
    switch (mode) {
    case ReviewMode::grid: return QStringLiteral("grid");
    case ReviewMode::preview: return QStringLiteral("preview");
    }
    return {};
}

size_t hashValue(ReviewMode mode) noexcept { return qHash(rawValue(mode)); }

QJsonObject GeneralSettings::toJson() const {
    return QJsonObject{{QStringLiteral("defaultAppMode"), rawValue(defaultAppMode)},
                       {QStringLiteral("defaultReviewMode"), rawValue(defaultReviewMode)},
                       {QStringLiteral("useSystemTheme"), useSystemTheme},
                       {QStringLiteral("rememberLastFolder"), rememberLastFolder}};
}

GeneralSettings GeneralSettings::fromJson(const QJsonObject& o) {
    GeneralSettings s;
    if (const auto raw = json::optionalString(o, QStringLiteral("defaultAppMode"))) {
        s.defaultAppMode = requireMode(kAllAppModes, *raw, QStringLiteral("defaultAppMode"));
    }
    if (const auto raw = json::optionalString(o, QStringLiteral("defaultReviewMode"))) {
        s.defaultReviewMode = requireMode(kAllReviewModes, *raw, QStringLiteral("defaultReviewMode"));
    }
    s.useSystemTheme = json::optionalBool(o, QStringLiteral("useSystemTheme")).value_or(s.useSystemTheme);
    s.rememberLastFolder =
        json::optionalBool(o, QStringLiteral("rememberLastFolder")).value_or(s.rememberLastFolder);

    // Files of earlier versions kept one combined start-up mode; when present it wins.
    if (const auto legacy = json::optionalString(o, QStringLiteral("defaultStartupMode"))) {
        if (*legacy == QLatin1String("grid")) {
            s.defaultAppMode = AppMode::review;
            s.defaultReviewMode = ReviewMode::grid;
        } else if (*legacy == QLatin1String("channel")) {
            s.defaultAppMode = AppMode::review;
            s.defaultReviewMode = ReviewMode::preview;
        } else if (*legacy == QLatin1String("develop")) {
            s.defaultAppMode = AppMode::develop;
        }
    }
    return s;
}

size_t hashValue(const GeneralSettings& s) noexcept {
    return hashFields(s.defaultAppMode, s.defaultReviewMode, s.useSystemTheme, s.rememberLastFolder);
}

QJsonObject AIAnalysisSettings::toJson() const {
    return QJsonObject{{QStringLiteral("enabled"), enabled},
                       {QStringLiteral("analyzeAutomaticallyAfterImport"), analyzeAutomaticallyAfterImport},
                       {QStringLiteral("maximumTagsPerImage"), maximumTagsPerImage},
                       {QStringLiteral("minimumConfidence"), minimumConfidence}};
}

AIAnalysisSettings AIAnalysisSettings::fromJson(const QJsonObject& o) {
    AIAnalysisSettings s;
    s.enabled = json::requireBool(o, QStringLiteral("enabled"));
    s.analyzeAutomaticallyAfterImport = json::requireBool(o, QStringLiteral("analyzeAutomaticallyAfterImport"));
    const qint64 tags = json::requireInt(o, QStringLiteral("maximumTagsPerImage"));
    if (tags < std::numeric_limits<int>::min() || tags > std::numeric_limits<int>::max()) {
        throw DecodingError(QStringLiteral("Expected an integer for \"maximumTagsPerImage\""));
    }
    s.maximumTagsPerImage = static_cast<int>(tags);
    s.minimumConfidence = json::requireDouble(o, QStringLiteral("minimumConfidence"));
    return s;
}

size_t hashValue(const AIAnalysisSettings& s) noexcept {
    return hashFields(s.enabled, s.analyzeAutomaticallyAfterImport, s.maximumTagsPerImage, s.minimumConfidence);
}

QString defaultAccessAPIBaseURL() { return QStringLiteral(TAVRIN_DEFAULT_ACCESS_API_BASE_URL); }
QString formerAccessAPIHost() { return QStringLiteral(TAVRIN_FORMER_ACCESS_API_HOST); }

bool isLoopbackHostName(const QString& host) {
    const QString h = host.toLower();
    if (h == QLatin1String("localhost") || h == QLatin1String("::1")) {
        return true;
    }
    const QString v4 = h.startsWith(QLatin1String("::ffff:")) ? h.mid(7) : h;
    const QStringList parts = v4.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return false;
    }
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (part.isEmpty() || part.size() > 3 || !ok || value < 0 || value > 255 ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
            return false;
        }
    }
    return parts.first().toInt() == 127;
}

bool isPermittedAccessAPIBaseURL(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHostName(url.host()));
}

QString describeAccessAPIBaseURL(const QString& text) {
    const QUrl url(text, QUrl::TolerantMode);
    QString shown = text;
    if (url.isValid()) {
        shown = url.toString(QUrl::RemoveUserInfo);
    } else {
        static const QRegularExpression userInfo(QStringLiteral("(://)[^/@]*@"));
        shown.replace(userInfo, QStringLiteral("\\1"));
    }
    return printableExcerpt(shown);
}

AppSettings AppSettings::defaults() { return AppSettings{}; }

QJsonObject AppSettings::toJson() const {
    QJsonArray presets;
    for (const LibraryFilterPreset& preset : savedFilters) {
        presets.append(preset.toJson());
    }
    QJsonObject o{{QStringLiteral("general"), general.toJson()},
                  {QStringLiteral("aiAnalysis"), aiAnalysis.toJson()},
                  {QStringLiteral("savedFilters"), presets},
                  {QStringLiteral("accessAPIBaseURL"), accessAPIBaseURL}};
    if (accountSession) {
        o.insert(QStringLiteral("accountSession"), sessionToJson(*accountSession));
    }
    return o;
}

AppSettings AppSettings::fromJson(const QJsonObject& o) {
    AppSettings s;
    s.general = GeneralSettings::fromJson(json::requireObject(o, QStringLiteral("general")));
    s.aiAnalysis = AIAnalysisSettings::fromJson(json::requireObject(o, QStringLiteral("aiAnalysis")));
    const QJsonArray presets = json::requireArray(o, QStringLiteral("savedFilters"));
    for (const QJsonValue& value : presets) {
        s.savedFilters.append(LibraryFilterPreset::fromJson(json::objectValue(value, QStringLiteral("savedFilters"))));
    }
    s.accessAPIBaseURL = json::requireString(o, QStringLiteral("accessAPIBaseURL"));
    if (const auto session = json::optionalObject(o, QStringLiteral("accountSession"))) {
        s.accountSession = sessionFromJson(*session);
    }
    return s;
}

AppSettings AppSettings::normalized() const {
    AppSettings s = *this;
    if (s.aiAnalysis.maximumTagsPerImage == 15) {
        s.aiAnalysis.maximumTagsPerImage = 10;
    }
    if (s.aiAnalysis.minimumConfidence == 0.6) {
        s.aiAnalysis.minimumConfidence = 0.25;
    }
    // An empty former host (a build without one) matches nothing, not every URL.
    const QString former = formerAccessAPIHost();
    if ((!former.isEmpty() && s.accessAPIBaseURL.contains(former, Qt::CaseSensitive)) ||
        s.accessAPIBaseURL.contains(QLatin1String("/predict"), Qt::CaseSensitive) ||
        !isPermittedAccessAPIBaseURL(s.accessAPIBaseURL)) {
        s.accessAPIBaseURL = defaultAccessAPIBaseURL();
    }
    return s;
}

size_t hashValue(const AppSettings& s) noexcept {
    return hashFields(s.general, s.aiAnalysis, s.savedFilters, s.accessAPIBaseURL, s.accountSession);
}

} // namespace tavrin
