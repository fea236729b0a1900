#include "app/MainWindow.h"

#include "app/StartupContentHost.h"
#include "app/WindowDoubleClickZoomView.h"
#include "app/WindowStartupMaximizeView.h"

#include <QCloseEvent>
#include <QShowEvent>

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
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        emit closed();
    }
}

} // namespace tavrin

#include "moc_MainWindow.cpp"
