#include "app/AppRootView.h"

#include "app/AppModeSwitchControl.h"
#include "library/AppStore.h"
#include "widgets/SharedColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavrin {

AppRootView::AppRootView(AppStore& appStore, ModePanes panes, LaunchWork launch, QWidget* parent)
    : QWidget(parent), appStore_(appStore), panes_(std::move(panes)), launch_(std::move(launch)) {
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
    modeSwitch_ = new AppModeSwitchControl(appStore_, toolbar);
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

    shownMode_ = appStore_.appMode();
    showModeContent();
    // Every assignment is announced; only a real change counts here.
    connect(&appStore_, &AppStore::appModeChanged, this, &AppRootView::appModeMayHaveChanged);
}

void AppRootView::showModeContent() {
    if (modeContent_ != nullptr) {
        layout_->removeWidget(modeContent_);
        modeContent_->hide();
        // Later, not now: the change may come from inside the old panes.
        modeContent_->deleteLater();
    }
    shownMode_ = appStore_.appMode();
    modeContent_ = makeModeContent(shownMode_, panes_, this);
    layout_->addWidget(modeContent_, 1);
    modeContent_->show();
}

void AppRootView::appModeMayHaveChanged() {
    if (appStore_.appMode() != shownMode_) {
        showModeContent();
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
    launch_.run(this, [this] {
        // Replaces whatever the jobs posted meanwhile.
        appStore_.setStatusMessage(LaunchWork::kPreviewReadyStatus);
        launchWorkFinished_ = true;
        emit launchWorkDone();
    });
}

} // namespace tavrin

#include "moc_AppRootView.cpp"
