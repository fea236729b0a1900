#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <thread>

namespace tavrin::bench {

// Writes `count` camera-like JPEGs of `megapixels` to `folder` ("IMG_0000.jpg" on), each with
// content of its own and an EXIF capture time 7 s after the one before, as a camera numbers
// them; `turnedPercent` percent of them, spread evenly, are stored turned (EXIF orientation 6).
void writeCameraLikeJPEGs(const QString& folder, int count, int megapixels, int turnedPercent);

// A running import as background load for the step cases: `count` camera-like JPEGs of
// `megapixels`, every one stored turned (EXIF orientation 6), are imported into the bench's
// catalog on a thread of their own, as the import store does (a first batch of one file, then
// tens). Once every thumbnail and preview is written the import's full-size phase turns the
// full-definition files, which is when a photographer starts culling.
class ImportLoad {
public:
    ImportLoad(int count, int megapixels);
    // Waits for the import to end.
    ~ImportLoad();
    ImportLoad(const ImportLoad&) = delete;
    ImportLoad& operator=(const ImportLoad&) = delete;

    // Runs the event loop until every preview is written (the full-size phase runs); false when
    // the import ended or `limitMs` passed first.
    bool waitForFullSizePhase(int limitMs);
    bool isRunning() const { return running_.load(); }
    // Seconds from the start of the full-size phase to the end of the import (once ended).
    double fullSizePhaseSeconds() const { return phaseSeconds_.load(); }

private:
    QTemporaryDir folder_;
    int count_ = 0;
    std::atomic<int> previewsWritten_{0};
    std::atomic<bool> running_{false};
    std::atomic<double> phaseSeconds_{0};
    std::thread import_;
};

} // namespace tavrin::bench
