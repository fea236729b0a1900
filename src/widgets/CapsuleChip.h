#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace tavrin {

// The capsule both tag chips are made of: a plain-text label (caption, semibold) and an
// optional close (×) remove button, 6 apart, padded 10 left and right and 6 top and bottom, on a
// filled capsule with an optional 1-pixel inner border. The chip itself has no click action.
class CapsuleChip : public QWidget {
    Q_OBJECT
public:
    QString text() const;
    QLabel* label() const { return label_; }
    // The remove button; hidden when the chip offers no removal.
    QToolButton* removeButton() const { return removeButton_; }

    void setOnDelete(std::function<void()> onDelete) { onDelete_ = std::move(onDelete); }

    QColor fillColor() const { return fill_; }
    std::optional<QColor> borderColor() const { return border_; }
    QColor foregroundColor() const { return foreground_; }

protected:
    CapsuleChip(const QString& text, QWidget* parent);
    void setColors(const QColor& fill, std::optional<QColor> border, const QColor& foreground, const QColor& removeColor);
    void setRemoveButtonVisible(bool visible);
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
    QToolButton* removeButton_;
    std::function<void()> onDelete_;
    QColor fill_;
    std::optional<QColor> border_;
    QColor foreground_;
};

} // namespace tavrin
