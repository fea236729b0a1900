#include "app/StartupErrorView.h"

#include "widgets/PlainText.h"
#include "widgets/SharedColors.h"
#include "widgets/TextStyle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrin {

StartupErrorView::StartupErrorView(const QString& message, std::function<void()> retryAction, QWidget* parent)
    : QWidget(parent), retryAction_(std::move(retryAction)) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);
    layout->addStretch();

    QLabel* title = makePlainLabel(kTitle, this);
    title->setObjectName(QStringLiteral("startupErrorTitle"));
    title->setFont(textFont(TextStyle::title2, QFont::DemiBold));
    layout->addWidget(title, 0, Qt::AlignHCenter);

    // The error comes from a file, the database or the system: never read as markup.
    message_ = makePlainLabel(message, this);
    message_->setObjectName(QStringLiteral("startupErrorMessage"));
    message_->setAlignment(Qt::AlignHCenter);
    message_->setWordWrap(true);
    // A fixed width lets the wrapped text take the height it needs; both windows are wider.
    message_->setFixedWidth(560);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SharedColors::setForeground(message_, SharedColors::secondaryText());
    // Centred by stretches, not by alignment: an aligned item would lose the wrapped height.
    auto* messageRow = new QHBoxLayout;
    messageRow->addStretch();
    messageRow->addWidget(message_);
    messageRow->addStretch();
    layout->addLayout(messageRow);

    retryButton_ = new QPushButton(kRetryTitle, this);
    retryButton_->setObjectName(QStringLiteral("startupRetryButton"));
    connect(retryButton_, &QPushButton::clicked, this, [this] {
        // A copy: the action may replace this view.
        const std::function<void()> action = retryAction_;
        if (action) {
            action();
        }
    });
    layout->addWidget(retryButton_, 0, Qt::AlignHCenter);

    layout->addStretch();
}

void StartupErrorView::setMessage(const QString& message) { setPlainText(message_, message); }

QString StartupErrorView::message() const { return message_->text(); }

} // namespace tavrin

#include "moc_StartupErrorView.cpp"
