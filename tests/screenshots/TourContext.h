#pragma once

#include "app/AppEnvironment.h"
#include "app/StoreQuestion.h"
#include "catalog/AppSettings.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace tavrin {
class AppComposition;
class MainWindow;
class SettingsWindow;
class TavrinAppMain;
class UserGuideView;
class UserGuideWindow;
}

namespace tavrin::tour {

// What the screens of the tour work with: the program started over a generated sample library in
// a data folder of the tour's own, on the offscreen platform, with its windows at fixed sizes.
// Every step waits until the program has settled; a step that cannot get there throws.
class TourContext {
public:
    static constexpr QSize kMainWindowSize{1400, 920};

    // `dataHome` is the tour's XDG data home (already in the environment); the sample photos are
    // written beside it.
    explicit TourContext(const QString& dataHome);
    ~TourContext();

    // A start that is still building its services, and one that failed.
    QImage startupLoading();
    QImage startupError();

    // The program over the sample library, started on first use (the photos imported through the
    // program's import once the launch work has ended).
    TavrinAppMain& app();
    AppComposition& composition();
    MainWindow& mainWindow();
    // The main window in a working mode.
    QImage mainWindowIn(AppMode mode);
    // A question of the main window as it presents it, over the window.
    QImage mainWindowQuestion(const QuestionTexts& texts);
    // The main window's own question `name` (see RootView::question), raised by `raise` through
    // its store's flag and answered with its cancel button after the picture.
    QImage mainWindowStoreQuestion(const QString& name, const std::function<void()>& raise);

    SettingsWindow& settingsWindow();
    UserGuideWindow& userGuideWindow();
    UserGuideView& userGuideView();

    // Lets queued work, layouts and paints run.
    static void settle();
    // Runs the event loop until `done`; throws naming `what` when the time runs out.
    static void waitUntil(const std::function<bool()>& done, const QString& what, int timeoutMs = 60000);
    // The tour's data home; sample files of a screen's own go beside the photos.
    const QString& dataHome() const { return dataHome_; }
    // Shows `window` at `size` (not maximised) and lets it settle.
    static void present(QWidget& window, QSize size);
    static QImage grab(QWidget& window);

private:
    struct HeldStart;

    AppEnvironmentFactories factories() const;
    void ensureHeldStart();
    void importSampleLibrary();

    QString dataHome_;
    QString photosFolder_;
    QString serviceURL_;
    std::shared_ptr<HeldStart> heldStart_;
    std::unique_ptr<TavrinAppMain> failedApp_;
    std::unique_ptr<TavrinAppMain> app_;
};

} // namespace tavrin::tour
