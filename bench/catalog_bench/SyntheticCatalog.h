#pragma once

// Realistic synthetic assets shared by the catalog benchmarks: paths spread over a few hundred
// dated folders per camera, camera facts, tags and AI tags, and a known content checksum (the files
// do not exist, so no content is hashed).
#include "catalog/LibraryAsset.h"

#include <QList>
#include <QString>

namespace tavrin::bench {

// Asset number `index` of a library; the same index always gives the same asset (identifiers
// aside), so that a later run can re-import known paths.
LibraryAsset syntheticAsset(qint64 index, qint64 folderCount);

// `count` assets spread over `folderCount` folders.
QList<LibraryAsset> syntheticAssets(qint64 first, qint64 count, qint64 folderCount);

// Word frequencies the search benchmark relies on: "family" is on about half of the assets,
// "aurora" on about one in a thousand.
inline constexpr const char* kCommonWord = "family";
inline constexpr const char* kRareWord = "aurora";

// Median and 95th percentile of a set of timings (milliseconds).
double percentile(QList<double> values, double fraction);

} // namespace tavrin::bench
