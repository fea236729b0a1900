#include "app/StartupContentHost.h"

#include "app/StartupErrorView.h"
#include "app/StartupLoadingView.h"

#include <QStackedLayout>

namespace tavrin {

StartupContentHost::StartupContentHost(QWidget* parent) : QWidget(parent), stack_(new QStackedLayout(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    loading_ = new StartupLoadingView(this);
    stack_->addWidget(loading_);
}

void StartupContentHost::showLoading() {
    if (content_ == nullptr) {
        stack_->setCurrentWidget(loading_);
    }
}

void StartupContentHost::showError(const QString& message, std::function<void()> retryAction) {
    if (content_ != nullptr) {
        return;
    }
    if (error_ == nullptr) {
        error_ = new StartupErrorView(message, std::move(retryAction), this);
        stack_->addWidget(error_);
    } else {
        error_->setMessage(message);
    }
    stack_->setCurrentWidget(error_);
}

void StartupContentHost::showContent(const ContentFactory& factory) {
    if (content_ == nullptr) {
        content_ = factory(this);
        stack_->addWidget(content_);
        // The start-up views are not needed again: a running program never goes back.
        stack_->setCurrentWidget(content_);
        if (loading_ != nullptr) {
            stack_->removeWidget(loading_);
            loading_->deleteLater();
            loading_ = nullptr;
        }
        if (error_ != nullptr) {
            stack_->removeWidget(error_);
            error_->deleteLater();
            error_ = nullptr;
        }
    }
}

StartupLoadingView* StartupContentHost::loadingView() const {
    return stack_->currentWidget() == loading_ ? loading_ : nullptr;
}

StartupErrorView* StartupContentHost::errorView() const {
    return error_ != nullptr && stack_->currentWidget() == error_ ? error_ : nullptr;
}

QWidget* StartupContentHost::content() const { return content_; }

} // namespace tavrin

#include "moc_StartupContentHost.cpp"
