#pragma once

#include "catalog/AccountSession.h"
#include "core/SingleShotScheduler.h"
#include "widgets/Icon.h"

#include <QDateTime>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin {

class AccessStore;
class CapsuleLabel;
class SymbolTile;

// The account card's body: the connection state of the access store's account (symbol, title,
// description, pill), the one form that fits it (e-mail, code, or sign-out) and the store's last
// account message. Typing writes the store's e-mail and code at every keystroke; the buttons call
// the store. It keeps nothing of its own.
//
// While it is shown it watches the expiry of a pending registration and asks the store to
// restore the account state once that moment has passed (at once when it already has).
class AccountPanel final : public QWidget {
    Q_OBJECT
public:
    enum class Form { email, code, signOut };

    struct Presentation {
        Icon symbol;
        QColor color;
        QString title;
        QString description;
        QString pill;
        Form form;
    };
    static Presentation presentation(ConnectionStatus status);

    // The store is the composition root's and outlives the panel.
    explicit AccountPanel(AccessStore& store, QWidget* parent = nullptr);

    // Redraws the panel from the store's account; runs at every change of it.
    void refresh();

    Form form() const { return form_; }
    SymbolTile* statusTile() const { return statusTile_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* descriptionLabel() const { return descriptionLabel_; }
    CapsuleLabel* pill() const { return pill_; }
    QLineEdit* emailField() const { return emailField_; }
    QPushButton* sendCodeButton() const { return sendCodeButton_; }
    QLineEdit* codeField() const { return codeField_; }
    QPushButton* registerButton() const { return registerButton_; }
    QPushButton* signOutButton() const { return signOutButton_; }
    QLabel* messageLabel() const { return messageLabel_; }
    // The expiry the watch waits for, while one is watched.
    std::optional<QDateTime> watchedExpiry() const { return watchedExpiry_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void restartExpiryWatch();
    void expiryWatchFired();

    AccessStore& store_;
    Form form_ = Form::email;
    SymbolTile* statusTile_;
    QLabel* titleLabel_;
    QLabel* descriptionLabel_;
    CapsuleLabel* pill_;
    QWidget* emailForm_;
    QLineEdit* emailField_;
    QPushButton* sendCodeButton_;
    QWidget* codeForm_;
    QLineEdit* codeField_;
    QPushButton* registerButton_;
    QPushButton* signOutButton_;
    QLabel* messageLabel_;
    TimerScheduler expiryWatch_;
    bool watching_ = false;
    std::optional<QDateTime> watchedExpiry_;
};

} // namespace tavrin
