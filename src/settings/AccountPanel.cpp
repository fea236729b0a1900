/*
 * Presents the access store's account as a card of status, one form and a message, and sends the
 * user's edits and clicks back to the store. refresh() maps the connection status to a
 * Presentation, shows the matching form and copies the store's text into the fields; it runs once
 * at construction and on each accountChanged. Between showEvent and hideEvent a scheduled callback
 * watches the pending registration's expiry and asks the store to restore the account state once
 * that moment has passed.
 */
#include "settings/AccountPanel.h"

#include "library/AccessStore.h"
#include "settings/ScrollPage.h"
#include "settings/SettingsButtons.h"
#include "settings/SymbolTile.h"
#include "widgets/CapsuleLabel.h"
#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace tavrin {

namespace {

// A form: its field over its button, 10 apart, left-aligned.
QWidget* makeForm(QLineEdit* field, QPushButton* button, QWidget* parent) {
    auto* form = new QWidget(parent);
    QVBoxLayout* layout = makeColumnLayout(form, 10);
    layout->addWidget(field);
    layout->addWidget(button, 0, Qt::AlignLeft);
    return form;
}

} // namespace

// Each status gets its symbol, tint, title, description, pill text and form; unavailable falls
// back to the email form, like signedOut.
AccountPanel::Presentation AccountPanel::presentation(ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::signedOut:
        return {Icon::person, SharedColors::secondaryText(), QStringLiteral("Not signed in"),
                QStringLiteral("Enter your email to receive a verification code."), QStringLiteral("Idle"), Form::email};
    case ConnectionStatus::pendingVerification:
        return {Icon::mailBadge, SharedColors::orange(), QStringLiteral("Verification pending"),
                QStringLiteral("Check your inbox and confirm the code."), QStringLiteral("Waiting"), Form::code};
    case ConnectionStatus::connected:
        return {Icon::verified, SharedColors::green(), QStringLiteral("Connected"),
                QStringLiteral("Your session is active and ready for analysis."), QStringLiteral("Live"),
                Form::signOut};
    case ConnectionStatus::unavailable:
        return {Icon::warning, SharedColors::red(), QStringLiteral("Service unavailable"),
                QStringLiteral("The access API is not reachable right now."), QStringLiteral("Offline"), Form::email};
    }
    // Reached only for a value outside the four enumerators, which is then shown as signed out.
    return presentation(ConnectionStatus::signedOut);
}

AccountPanel::AccountPanel(AccessStore& store, QWidget* parent)
    : QWidget(parent), store_(store), statusTile_(new SymbolTile(Icon::person, 28, 8, 15, this)),
      titleLabel_(makePlainLabel(QString(), this)), descriptionLabel_(makePlainLabel(QString(), this)),
      pill_(new CapsuleLabel(QString(), std::nullopt,
                             CapsuleLabel::Style{textFont(TextStyle::caption, QFont::DemiBold), QColor(), QColor(),
                                                 QMargins(10, 5, 10, 5)},
                             this)),
      emailField_(new QLineEdit(this)),
      sendCodeButton_(makeSettingsButton(QStringLiteral("Send code"), Icon::send,
                                         SettingsButtonRole::prominent, this)),
      codeField_(new QLineEdit(this)),
      registerButton_(makeSettingsButton(QStringLiteral("Register"), Icon::checkmarkCircle,
                                         SettingsButtonRole::prominent, this)),
      signOutButton_(makeSettingsButton(QStringLiteral("Sign out"), Icon::signOut,
                                        SettingsButtonRole::destructive, this)),
      messageLabel_(makePlainLabel(QString(), this)) {
    QVBoxLayout* layout = makeColumnLayout(this, 14);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(12);
    statusRow->addWidget(statusTile_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    titleLabel_->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    descriptionLabel_->setFont(textFont(TextStyle::caption));
    descriptionLabel_->setWordWrap(true);
    SharedColors::setForeground(descriptionLabel_, SharedColors::secondaryText());
    texts->addWidget(titleLabel_);
    texts->addWidget(descriptionLabel_);
    statusRow->addLayout(texts, 1);
    statusRow->addWidget(pill_, 0, Qt::AlignTop);
    layout->addLayout(statusRow);

    emailField_->setPlaceholderText(QStringLiteral("Email"));
    emailField_->setAccessibleName(QStringLiteral("Email"));
    codeField_->setPlaceholderText(QStringLiteral("Verification code"));
    codeField_->setAccessibleName(QStringLiteral("Verification code"));
    // Each field and its button go into one wrapper widget, so refresh can hide or show them
    // together.
    emailForm_ = makeForm(emailField_, sendCodeButton_, this);
    codeForm_ = makeForm(codeField_, registerButton_, this);
    layout->addWidget(emailForm_);
    layout->addWidget(codeForm_);
    layout->addWidget(signOutButton_, 0, Qt::AlignLeft);

    messageLabel_->setFont(textFont(TextStyle::caption));
    messageLabel_->setWordWrap(true);
    SharedColors::setForeground(messageLabel_, SharedColors::secondaryText());
    layout->addWidget(messageLabel_);

    // Only the user's typing reaches the store; text set from the store comes back as nothing.
    connect(emailField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        store_.setEmail(text);
    });
    connect(codeField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        store_.setVerificationCode(text);
    });
    connect(sendCodeButton_, &QPushButton::clicked, this, [this] {
        store_.requestVerificationCode();
    });
    connect(registerButton_, &QPushButton::clicked, this, [this] {
        store_.verifyCode();
    });
    connect(signOutButton_, &QPushButton::clicked, this, [this] {
        store_.signOut();
    });

    // Connected before the first refresh, and refresh is called directly because the store's
    // current state would otherwise not appear until it next changes.
    connect(&store_, &AccessStore::accountChanged, this, &AccountPanel::refresh);
    refresh();
}

void AccountPanel::refresh() {
    const AccountState account = store_.account();
    const Presentation shown = presentation(account.connectionStatus);
    // Kept so form() reports which of the three forms is visible.
    form_ = shown.form;
    statusTile_->setSymbol(shown.symbol);
    statusTile_->setTint(shown.color);
    setPlainText(titleLabel_, shown.title);
    setPlainText(descriptionLabel_, shown.description);
    pill_->setText(shown.pill);
    // The pill uses the status colour for its text over a 12 % tint of the same colour.
    pill_->setColors(shown.color, SharedColors::withOpacity(shown.color, 0.12));

    emailForm_->setVisible(form_ == Form::email);
    codeForm_->setVisible(form_ == Form::code);
    signOutButton_->setVisible(form_ == Form::signOut);
    // Set only when it differs, so the cursor of the field being typed in stays where it is.
    if (emailField_->text() != account.email) {
        emailField_->setText(account.email);
    }
    if (codeField_->text() != account.verificationCode) {
        codeField_->setText(account.verificationCode);
    }
    setPlainText(messageLabel_, account.pendingMessage);
    // An empty message hides the label so it takes no room in the column.
    messageLabel_->setVisible(!account.pendingMessage.isEmpty());

    // Only while shown: when the store's expiry differs from the watched one (a new pending
    // registration, or one cleared), the watch restarts; while hidden, showEvent starts it
    // instead.
    if (watching_ && account.pendingRegistrationExpiresAt != watchedExpiry_) {
        restartExpiryWatch();
    }
}

void AccountPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Set before the restart, since expiryWatchFired returns early while watching_ is false.
    watching_ = true;
    restartExpiryWatch();
}

void AccountPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    watching_ = false;
    // Cancelling and forgetting the expiry means the next show starts from the store's value at
    // that moment.
    expiryWatch_.cancel();
    watchedExpiry_.reset();
}

void AccountPanel::restartExpiryWatch() {
    // Cancels the earlier watch before a new one is scheduled.
    expiryWatch_.cancel();
    watchedExpiry_ = store_.account().pendingRegistrationExpiresAt;
    // No pending registration: nothing to watch, and watchedExpiry_ stays empty.
    if (!watchedExpiry_) {
        return;
    }
    // Always through the event loop, so that the change that started the watch completes first;
    // an expiry further away than a timer can wait is approached in steps.
    const qint64 remaining = QDateTime::currentDateTimeUtc().msecsTo(*watchedExpiry_);
    // An expiry 90 s away schedules 90000 ms. One already past gives a negative remainder, clamped
    // to 0, so the callback runs on the next turn of the event loop. One more than about 24.8 days
    // away waits the int maximum in milliseconds and then re-arms from expiryWatchFired.
    expiryWatch_.schedule(std::chrono::milliseconds(std::clamp<qint64>(remaining, 0, std::numeric_limits<int>::max())),
                          [this] { expiryWatchFired(); });
}

void AccountPanel::expiryWatchFired() {
    // A callback that runs after hiding, or after the expiry was cleared, does nothing.
    if (!watching_ || !watchedExpiry_) {
        return;
    }
    if (QDateTime::currentDateTimeUtc() < *watchedExpiry_) {
        // Woken early: wait for the rest.
        restartExpiryWatch();
        return;
    }
    // Reached only once the watched expiry has been reached or passed.
    store_.restoreAccountState();
}

} // namespace tavrin

#include "moc_AccountPanel.cpp"
