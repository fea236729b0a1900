#pragma once

#include "catalog/LibraryAsset.h"

#include <QHash>
#include <QString>
#include <QUuid>

namespace tavrin {

// What the AI analysis queue reports for a set of assets. An asset stands in at most one of
// the two maps.
struct AIAnalysisBatchOutcome {
    QHash<QUuid, AIAnalysisResult> resultsByAssetID;
    QHash<QUuid, QString> failuresByAssetID;

    bool isEmpty() const { return resultsByAssetID.isEmpty() && failuresByAssetID.isEmpty(); }
    bool operator==(const AIAnalysisBatchOutcome& other) const = default;
};

} // namespace tavrin
