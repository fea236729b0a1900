#pragma once

#include <QWidget>

namespace tavrin {

// One line of plain text that drops its middle when it does not fit (paths keep both ends).
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // What fits the width now: the text, or its two ends around an ellipsis.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace tavrin
