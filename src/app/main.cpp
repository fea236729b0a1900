// The tavrin executable: the application object, the dark palette, and the main window, which
// starts the program when it is first shown.
#include "app/TavrinAppMain.h"
#include "app/SingleInstance.h"
#include "catalog/StorageLayout.h"
#include "rendering/kernels/ImageBufferPool.h"
#include "widgets/SharedColors.h"

#include <QApplication>
#include <QIcon>

namespace {

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavrin"));
    // Lets the desktop match the windows to the installed launcher entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("tavrin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/tavrin.svg")));
    tavrin::SharedColors::applyDarkPalette(app);

    // A second start over a library that a running Tavrin uses shows that Tavrin's window.
    try {
        const QString folder = tavrin::applicationSupportDirectory();
        if (tavrin::DataFolderLock::isHeld(folder) && tavrin::askRunningInstanceToShow(folder)) {
            return 0;
        }
    } catch (...) {
        // No data folder: the start below says why.
    }

    tavrin::TavrinAppMain tavrin;
    return tavrin.exec();
}

} // namespace

int main(int argc, char** argv) {
    tavrin::ImageBufferPool::giveLargeBlocksBackWhenFreed();
    // The icon is compiled into the application's static library.
    Q_INIT_RESOURCE(tavrin_app);
    // The windows, the stores and the application object are gone when run() returns; renders
    // and other background work may not be.
    tavrin::TavrinAppMain::endProcess(run(argc, argv));
}
