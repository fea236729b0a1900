#include "widgets/MultipleFolderPanel.h"

#include <QAbstractItemView>
#include <QFileDialog>

namespace tavrin {

std::unique_ptr<QFileDialog> makeMultipleFolderPanel(QWidget* parent, const QString& prompt) {
    auto panel = std::make_unique<QFileDialog>(parent, prompt);
    panel->setFileMode(QFileDialog::Directory);
    // Only Qt's own panel exposes its views; ReadOnly takes away "New Folder".
    panel->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    panel->setLabelText(QFileDialog::Accept, prompt);
    // The panel's two folder views (list and detail); not its sidebar of places.
    for (const char* name : {"listView", "treeView"}) {
        if (auto* view = panel->findChild<QAbstractItemView*>(QString::fromLatin1(name))) {
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        }
    }
    return panel;
}

QStringList chooseFolders(QWidget* parent, const QString& prompt) {
    const std::unique_ptr<QFileDialog> panel = makeMultipleFolderPanel(parent, prompt);
    if (panel->exec() != QDialog::Accepted) {
        return {};
    }
    return panel->selectedFiles();
}

} // namespace tavrin
