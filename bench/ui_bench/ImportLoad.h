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
// `marked` gives each photo a mark of its own in the middle of the frame (see photoMarkColour),
// so that a screen grab tells which photo shows and whether at preview sharpness; each file is
// then encoded on its own (slower).
void writeCameraLikeJPEGs(const QString& folder, int count, int megapixels, int turnedPercent, bool marked = false);

// The mark of photo `index`: a square in the middle of the frame, a sixth of its height, checked
// in blocks of a 192nd of the height (about 5 pixels in a 1024-pixel preview, one in a 256-pixel
// thumbnail), green 20 and 235 alternating; red and blue encode the index, each step 14 from 24.
struct PhotoMark {
    int red = 0;
    int blue = 0;
};
PhotoMark photoMarkColour(int index);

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
