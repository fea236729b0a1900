#include "app/AppRootView.h"

#include "app/AppModeSwitchControl.h"
#include "library/AppStore.h"
#include "widgets/SharedColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavrin {

AppRootView::AppRootView(RootViewBindings bindings, QWidget* parent)
    : QWidget(parent), bindings_(std::move(bindings)), store_(bindings_.appStore) {
    setObjectName(QStringLiteral("appRootView"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, SharedColors::windowBackground());
    setPalette(colours);

    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("windowToolbar"));
    toolbar->setFixedHeight(kToolbarHeight);
    auto* toolbarRow = new QHBoxLayout(toolbar);
    toolbarRow->setContentsMargins(12, 0, 12, 0);
    modeSwitch_ = new AppModeSwitchControl(store_, toolbar);
    toolbarRow->addStretch(1);
    toolbarRow->addWidget(modeSwitch_, 0, Qt::AlignCenter);
    toolbarRow->addStretch(1);
    layout_->addWidget(toolbar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background-color: %1; border: none;")
                               .arg(SharedColors::white(0.08).name(QColor::HexArgb)));
    layout_->addWidget(divider);

    lastAppMode_ = store_->appMode();
    shownMode_ = lastAppMode_;
    lastReviewMode_ = currentReviewMode();
    showModeContent();

    // Every assignment is announced; only a real change counts here.
    connect(store_, &AppStore::appModeChanged, this, &AppRootView::appModeMayHaveChanged);
    if (bindings_.reviewModeChanged) {
        bindings_.reviewModeChanged(this, [this] { reviewModeMayHaveChanged(); });
    }
}

ReviewMode AppRootView::currentReviewMode() const {
    if (bindings_.reviewMode) {
        return bindings_.reviewMode();
    }
    return store_ ? store_->settings().general.defaultReviewMode : ReviewMode::grid;
}

void AppRootView::showModeContent() {
    if (modeContent_ != nullptr) {
        layout_->removeWidget(modeContent_);
        modeContent_->hide();
        // Later, not now: the change may come from inside the old panes.
        modeContent_->deleteLater();
    }
    shownMode_ = store_ ? store_->appMode() : shownMode_;
    modeContent_ = makeModeContent(shownMode_, bindings_.panes, this);
    layout_->addWidget(modeContent_, 1);
    modeContent_->show();
}

void AppRootView::appModeMayHaveChanged() {
    if (!store_) {
        return;
    }
    const AppMode mode = store_->appMode();
    if (mode == lastAppMode_) {
        return;
    }
    lastAppMode_ = mode;
    if (bindings_.handleAppModeChange) {
        bindings_.handleAppModeChange(mode);
    }
    showModeContent();
    rememberStartupModes();
}

void AppRootView::reviewModeMayHaveChanged() {
    const ReviewMode mode = currentReviewMode();
    if (mode == lastReviewMode_) {
        return;
    }
    lastReviewMode_ = mode;
    rememberStartupModes();
}

void AppRootView::rememberStartupModes() {
    if (!store_) {
        return;
    }
    // Two writes, each published, then one save.
    AppSettings settings = store_->settings();
    settings.general.defaultAppMode = store_->appMode();
    store_->setSettings(settings);
    settings = store_->settings();
    settings.general.defaultReviewMode = currentReviewMode();
    store_->setSettings(settings);
    if (bindings_.saveSettings) {
        bindings_.saveSettings();
    }
}

void AppRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The content is shown once for the life of the program (closing the main window ends it),
    // so the launch work runs once.
    if (!launchWorkStarted_) {
        runLaunchTasks();
    }
}

void AppRootView::runLaunchTasks() {
    launchWorkStarted_ = true;
    bindings_.launch.run(this, [this] {
        if (store_) {
            // Replaces whatever the jobs posted meanwhile.
            store_->setStatusMessage(LaunchWork::kPreviewReadyStatus);
        }
        launchWorkFinished_ = true;
        emit launchWorkDone();
    });
}

} // namespace tavrin

#include "moc_AppRootView.cpp"
