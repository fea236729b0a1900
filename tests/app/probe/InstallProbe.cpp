// Copied beside an installed tavrin, it reports what the program would find from there: the
// folder of shipped resources and the metadata engine (loaded, with its version).
#include "app/AppEnvironment.h"
#include "catalog/StorageLayout.h"
#include "core/Error.h"
#include "import/MetadataEngineBridge.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("resources=%s\n", qUtf8Printable(tavrin::bundledResourceDirectory()));
    const QString engine = tavrin::MetadataEngineBridge::defaultLibraryPath();
    std::printf("engine=%s\n", qUtf8Printable(engine));
    try {
        const auto bridge = tavrin::AppEnvironment::loadMetadataBridge(engine);
        std::printf("loaded=%s\n", qUtf8Printable(tavrin::AppEnvironment::bridgeVersionText(*bridge)));
    } catch (const tavrin::Error& error) {
        std::printf("failed=%s\n", qUtf8Printable(error.description()));
        return 1;
    }
    return 0;
}
