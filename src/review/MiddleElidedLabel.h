#pragma once

#include <QLabel>

namespace tavrin {

// A one-line plain-text label that gives up width before anything else in its row and then
// shortens its text in the middle with an ellipsis, so both ends of a long folder name stay.
class MiddleElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit MiddleElidedLabel(const QString& text = {}, QWidget* parent = nullptr);

    QString fullText() const { return fullText_; }
    void setFullText(const QString& text);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString fullText_;
};

} // namespace tavrin
