#include "app/SettingsWindow.h"

#include "app/CloseOnEscape.h"
#include "app/StartupContentHost.h"

#include <QVBoxLayout>

namespace tavrin {

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent, Qt::Window), host_(new StartupContentHost(this)) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(host_);
    closeOnEscape(this);
}

} // namespace tavrin

#include "moc_SettingsWindow.cpp"
