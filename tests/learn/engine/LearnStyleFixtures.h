#pragma once

#include "catalog/LibraryAsset.h"
#include "core/DevelopAdjustments.h"
#include "fixtures/ImageFixtures.h"
#include "rendering/DefaultLook.h"
#include "rendering/DevelopRenderService.h"

#include <QImage>
#include <QSize>
#include <QString>

// Pairs as a photographer makes them in the program: a generated original and its edit, rendered
// by the program from that original with the edit and exported as a JPEG file.
namespace tavrin::test {

enum class StyleScenes {
    bright, // a sky recorded at 0.85 of the sensor's white, over dark land
    darker, // the test pattern, a sky at 0.7 of white, a smooth texture, exposed as a camera exposes
};

// Writes original n of a kind as a Bayer DNG. The darker scenes are exposed 1.3 EV under, so that
// the default look brings their mid-tones back, each a little differently; every second pair of
// originals is mirrored, so that no two are alike.
inline bool writeStyleOriginal(const QString& path, StyleScenes scenes, int n, QSize size) {
    QImage scene;
    double exposureEV = 0;
    if (scenes == StyleScenes::bright) {
        scene = fixtures::makeSkyScene(size.width(), size.height(), 0.85 - 0.01 * (n % 4));
    } else {
        switch (n % 3) {
        case 0: scene = fixtures::makePhotoLikePattern(size.width(), size.height()); break;
        case 1: scene = fixtures::makeSkyScene(size.width(), size.height(), 0.7); break;
        default: scene = fixtures::makeSmoothTexture(size.width(), size.height()); break;
        }
        exposureEV = -DefaultLook::kDefaultBaselineExposure + 0.1 * ((n / 3) % 3 - 1);
    }
    if ((n / 2) % 2 == 1) {
        scene = scene.mirrored(true, false);
    }
    return fixtures::writeDNG(path, scene, fixtures::DNGKind::bayerRGGB,
                              fixtures::DNGExposure{exposureEV, std::nullopt});
}

// Writes the original edited in the program as a JPEG (quality 92), by a render service of its
// own, as another session of the program would: an interpretation keeps nothing of its renders.
inline bool writeProgramEdit(const QString& original, const DevelopAdjustments& adjustments, const QString& path) {
    LibraryAsset asset;
    asset.filePath = original;
    DevelopRenderService editor;
    return fixtures::writeJPEG(path, editor.renderImage(asset, adjustments, false, false).image, 0, 92);
}

} // namespace tavrin::test
