#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The records that cross the wire to the access service. Responses are decoded strictly: a
// required key that is missing, null or of another type fails the whole value.
namespace tavrin {

// The analysis parameters, sent as query items.
struct AccessAIAnalysisOptions {
    std::optional<QString> profile;
    QStringList tagSets;
    QStringList extraTags;
    int limit = 10;
    double minScore = 0.25;
    bool includeCaption = false;

    bool operator==(const AccessAIAnalysisOptions& other) const = default;
};

// One image of a batch job.
struct AccessAIAnalysisJobItem {
    QString fileName;
    QByteArray imageData;
};

struct AccessAPIRegistrationRequest {
    QString email;
    QJsonObject toJson() const;
};

struct AccessAPIVerificationRequest {
    QString email;
    QString code;
    QJsonObject toJson() const;
};

struct AccessAPIRegistrationResponse {
    QString registrationID;
    QString status;
    QDateTime expiresAt;

    bool operator==(const AccessAPIRegistrationResponse& other) const = default;
    static AccessAPIRegistrationResponse fromJson(const QJsonObject& object);
};

// Holds the bearer token: never printed or logged.
struct AccessAPITokenResponse {
    QString token;
    QDateTime expiresAt;

    static AccessAPITokenResponse fromJson(const QJsonObject& object);
};

struct AccessAIAnalysisTag {
    QString label;
    double score = 0;

    bool operator==(const AccessAIAnalysisTag& other) const = default;
    static AccessAIAnalysisTag fromJson(const QJsonObject& object);
};

// The service's echo of the parameters it applied.
struct AccessAIAnalysisMeta {
    std::optional<QString> profile;
    QStringList tagSets;
    QStringList extraTags;
    qint64 limit = 0;
    double minScore = 0;

    bool operator==(const AccessAIAnalysisMeta& other) const = default;
    static AccessAIAnalysisMeta fromJson(const QJsonObject& object);
};

struct AccessAIAnalysisResponse {
    QList<AccessAIAnalysisTag> tags;
    std::optional<QString> caption;
    AccessAIAnalysisMeta meta;

    bool operator==(const AccessAIAnalysisResponse& other) const = default;
    static AccessAIAnalysisResponse fromJson(const QJsonObject& object);
};

struct AccessAPIPredictJobItemResponse {
    std::optional<QString> fileName;
    QString status;
    QList<AccessAIAnalysisTag> tags;
    std::optional<QString> caption;
    std::optional<AccessAIAnalysisMeta> meta;
    std::optional<QString> errorMessage;

    bool operator==(const AccessAPIPredictJobItemResponse& other) const = default;
    static AccessAPIPredictJobItemResponse fromJson(const QJsonObject& object);
};

struct AccessAPIPredictJobResponse {
    QString jobID;
    QString status;
    qint64 totalItems = 0;
    qint64 completedItems = 0;
    qint64 failedItems = 0;
    QList<AccessAPIPredictJobItemResponse> items;

    bool operator==(const AccessAPIPredictJobResponse& other) const = default;
    static AccessAPIPredictJobResponse fromJson(const QJsonObject& object);

    // Whether the job has stopped: done, completed, partial, failed, canceled or cancelled, in
    // any letter case.
    bool isTerminal() const;
};

// An ISO 8601 date-time that names its time zone ("2026-05-01T12:00:00Z", fractions allowed).
QDateTime requireISODate(const QJsonObject& object, const QString& key);

} // namespace tavrin
