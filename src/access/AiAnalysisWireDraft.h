/*
 * Plain data records for an analysis request and its replies: the query options, one upload item
 * of file name and image bytes, scored tags, the query parameters echoed back in a meta block, a
 * one-image response, and a batch job with per-item results and counters. Only the job carries
 * behaviour, deciding from its status text whether it has ended.
 */
#pragma once
// Temporary stand-ins for the access client's wire types until the client lands.

#include "catalog/AppSettings.h"
#include "catalog/LibraryAsset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tavrin {


struct AccessAIAnalysisOptions {
    std::optional<QString> profile;
    QStringList tagSets;
    QStringList extraTags;
    int limit = 0;
    double minScore = 0;
    bool includeCaption = false;
};

struct AccessAIAnalysisJobItem {
    QString fileName;
    QByteArray imageData;
};

struct AccessAIAnalysisTag {
    QString label;
    double score = 0;
};

struct AccessAIAnalysisMeta {
    std::optional<QString> profile;
    QStringList tagSets;
    QStringList extraTags;
    qint64 limit = 0;
    double minScore = 0;
};

struct AccessAIAnalysisResponse {
    QList<AccessAIAnalysisTag> tags;
    std::optional<QString> caption;
    AccessAIAnalysisMeta meta;
};

struct AccessAPIPredictJobItemResponse {
    std::optional<QString> fileName;
    QString status;
    QList<AccessAIAnalysisTag> tags;
    std::optional<QString> caption;
    // Optional per item, unlike the one-image response, whose meta block is always present.
    std::optional<AccessAIAnalysisMeta> meta;
    std::optional<QString> errorMessage;
};

struct AccessAPIPredictJobResponse {
    QString jobID;
    QString status;
    qint64 totalItems = 0;
    qint64 completedItems = 0;
    qint64 failedItems = 0;
    QList<AccessAPIPredictJobItemResponse> items;

    // Compares in lower case and accepts both spellings of cancelled, so "Done" or "CANCELED" ends
    // a job while "running" or an empty status does not.
    bool isTerminal() const {
        const QString s = status.toLower();
        return s == QLatin1String("done") || s == QLatin1String("partial") || s == QLatin1String("failed") ||
               s == QLatin1String("canceled") || s == QLatin1String("cancelled") || s == QLatin1String("completed");
    }
};

} // namespace tavrin
