// The screenshot tour: `tavrin_screenshots FOLDER` starts the program over a generated sample
// library in a data folder of its own, on the offscreen platform with the dark palette, and writes
// one PNG per screen into FOLDER. `tavrin_screenshots --list` prints the screens' names.
// A development tool, not part of the application.
#include "ScreenTour.h"
#include "TourContext.h"

#include "core/Error.h"
#include "widgets/SharedColors.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER | --list\n", argv[0]);
        return 2;
    }
    tavrin::tour::ScreenTour tour;
    tavrin::tour::registerScreens(tour);
    if (std::strcmp(argv[1], "--list") == 0) {
        for (const QString& name : tour.names()) {
            std::printf("%s\n", qPrintable(name));
        }
        return 0;
    }

    // Never the user's data: every folder the program uses is a fresh temporary one.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "screenshots: no temporary folder\n");
        return 1;
    }
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(home.path()).filePath("cache").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();

    Q_INIT_RESOURCE(tavrin_app);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tavrin"));
    QApplication::setApplicationName(QStringLiteral("Tavrin"));
    tavrin::SharedColors::applyDarkPalette(app);

    try {
        tavrin::tour::TourContext context(QDir(home.path()).filePath("data"));
        return tour.run(context, folder) ? 0 : 1;
    } catch (...) {
        std::fprintf(stderr, "screenshots: %s\n", qPrintable(tavrin::describeException(std::current_exception())));
        return 1;
    }
}
