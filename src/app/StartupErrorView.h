#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace tavrin {

// Shown after a failed start: "Unable to start Tavrin", the error's description and a "Retry"
// button that runs the start again.
class StartupErrorView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Unable to start Tavrin");
    static inline const QString kRetryTitle = QStringLiteral("Retry");

    StartupErrorView(const QString& message, std::function<void()> retryAction, QWidget* parent = nullptr);

    // The description, shown verbatim as plain text.
    void setMessage(const QString& message);
    QString message() const;

    QPushButton* retryButton() const { return retryButton_; }

private:
    QLabel* message_;
    QPushButton* retryButton_;
    std::function<void()> retryAction_;
};

} // namespace tavrin
