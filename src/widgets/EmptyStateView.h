#pragma once

#include "widgets/Icon.h"

#include <QWidget>
#include <optional>

class QLabel;

namespace tavrin {

// What a pane shows when it has nothing to show: a symbol (32 px, secondary colour), a title
// (headline) and a message (callout, secondary colour), 12 apart, centred in all the space
// given, with 32 pixels of margin. Texts are shown unchanged, as plain text.
class EmptyStateView : public QWidget {
    Q_OBJECT
public:
    EmptyStateView(const QString& title, const QString& message, std::optional<Icon> symbol, QWidget* parent = nullptr);
    explicit EmptyStateView(QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    std::optional<Icon> symbol() const { return symbol_; }
    void setTitle(const QString& title);
    void setMessage(const QString& message);
    void setSymbol(std::optional<Icon> symbol); // none shows no image
    void setContent(const QString& title, const QString& message, std::optional<Icon> symbol);

    QLabel* imageLabel() const { return imageLabel_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* messageLabel() const { return messageLabel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshImage();

    std::optional<Icon> symbol_;
    QLabel* imageLabel_;
    QLabel* titleLabel_;
    QLabel* messageLabel_;
};

} // namespace tavrin
