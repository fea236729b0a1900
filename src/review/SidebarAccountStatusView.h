#pragma once

#include "catalog/AccountSession.h"

#include <QWidget>

class QLabel;

namespace tavrin {

class AccessStore;
class AppStore;
class AssetsStore;

// The rows of the sidebar's "Status" card: the last status text, the account's connection
// status and the number of loaded assets. Reads only.
class SidebarAccountStatusView : public QWidget {
    Q_OBJECT
public:
    // The stores are the composition root's and outlive the view.
    SidebarAccountStatusView(AppStore& appStore, AccessStore& accessStore, AssetsStore& assetsStore,
                             QWidget* parent = nullptr);

    QLabel* statusLabel() const { return statusText_; }
    QLabel* accountLabel() const { return accountText_; }
    QLabel* loadedCountLabel() const { return loadedCount_; }

    // The status's raw value with each word capitalised and the rest lower case: "Signedout",
    // "Pendingverification", "Connected", "Unavailable".
    static QString accountStatusText(ConnectionStatus status);

    void refresh();

private:
    AppStore& appStore_;
    AccessStore& accessStore_;
    AssetsStore& assetsStore_;
    QLabel* statusText_;
    QLabel* accountText_;
    QLabel* loadedCount_;
};

} // namespace tavrin
