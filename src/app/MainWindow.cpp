/*
 * Hosts the start-up content. It emits contentShown on non-spontaneous shows and closed on
 * accepted closes, lets an optional guard veto a close, and lays a saving view over the central
 * widget's area. It also watches its top-level child windows and any registered windows, so that
 * hiding one schedules a check that reactivates the main window when nothing else is active.
 */
#include "app/MainWindow.h"

#include "app/SavingEditsView.h"
#include "app/StartupContentHost.h"
#include "app/WindowDoubleClickZoomView.h"
#include "app/WindowStartupMaximizeView.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>

namespace tavrin {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), host_(new StartupContentHost(this)), zoom_(new WindowDoubleClickZoomView(this)),
      maximize_(new WindowStartupMaximizeView(this)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Tavrin"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setCentralWidget(host_);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // A window restored from the task bar is shown again by the system, not by us; only a show
    // of the window itself counts.
    if (!event->spontaneous()) {
        emit contentShown();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // With no guard the close goes ahead; a guard that returns false ignores the event, so closed
    // is never emitted.
    if (closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        emit closed();
    }
}

void MainWindow::setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

void MainWindow::showSavingEdits() {
    // Created on the first call and reused afterwards; resizeEvent keeps it aligned with the
    // central widget.
    if (saving_ == nullptr) {
        saving_ = new SavingEditsView(this);
    }
    // Only the central widget's area is covered, not the whole window.
    saving_->setGeometry(centralWidget()->geometry());
    saving_->show();
    saving_->raise();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (saving_ != nullptr) {
        saving_->setGeometry(centralWidget()->geometry());
    }
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::ChildPolished) {
        // A child about to be shown: the window flags of a dialog are settled by now.
        QObject* child = static_cast<QChildEvent*>(event)->child();
        // Only top-level widgets parented to the window, such as dialogs, get the filter; ordinary
        // child widgets do not.
        if (child->isWidgetType() && static_cast<QWidget*>(child)->isWindow()) {
            child->installEventFilter(this);
        }
    }
    return QMainWindow::event(event);
}

void MainWindow::watchOwnWindow(QWidget* window) {
    // Null, the main window itself and windows already watched are ignored. The QPointer entries
    // become null when a watched window is destroyed.
    if (window == nullptr || window == this || ownWindows_.contains(window)) {
        return;
    }
    ownWindows_.append(window);
    window->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isWindow() && (window->parent() == this || ownWindows_.contains(window))) {
            // The platform says which window is active after a turn of the event loop.
            QTimer::singleShot(0, this, &MainWindow::takeActivationBack);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::takeActivationBack() {
    // Does nothing while any program window is active, a modal or popup is up, or the main window
    // is hidden or minimised.
    if (QApplication::activeWindow() != nullptr || QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr || !isVisible() || isMinimized()) {
        return;
    }
    activateWindow();
}

} // namespace tavrin

#include "moc_MainWindow.cpp"
