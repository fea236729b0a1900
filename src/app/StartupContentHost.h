#pragma once

#include <QWidget>
#include <functional>

class QStackedLayout;

namespace tavrin {

class StartupErrorView;
class StartupLoadingView;

// The content of a window that exists before the program runs: the loading view, the error
// view of a failed start, or, once the program runs, the window's own content.
class StartupContentHost final : public QWidget {
    Q_OBJECT
public:
    using ContentFactory = std::function<QWidget*(QWidget* parent)>;

    explicit StartupContentHost(QWidget* parent = nullptr);

    void showLoading();
    // The error view with `message`; `retryAction` runs the start again.
    void showError(const QString& message, std::function<void()> retryAction);
    // The window's content, built by `factory` the first time only.
    void showContent(const ContentFactory& factory);

    // What is shown now (null when another kind is shown).
    StartupLoadingView* loadingView() const;
    StartupErrorView* errorView() const;
    QWidget* content() const;

private:
    QStackedLayout* stack_;
    StartupLoadingView* loading_ = nullptr;
    StartupErrorView* error_ = nullptr;
    QWidget* content_ = nullptr;
};

} // namespace tavrin
