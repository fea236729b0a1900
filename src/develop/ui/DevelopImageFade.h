#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace tavrin {

// The ease from one render to the next: a picture of what the canvas showed before, laid over
// the new image and faded out with an ease-in-out curve. It takes no mouse input.
class DevelopImageFade final : public QWidget {
    Q_OBJECT
public:
    static constexpr int durationMs = 150;

    explicit DevelopImageFade(QWidget* parent = nullptr);

    // Covers the parent with `previous` and fades it out; a fade in progress is replaced.
    void start(const QPixmap& previous);
    // Ends a fade at once (the new image shows fully).
    void stop();
    bool isFading() const;
    // How much of the previous picture still shows: 1 at the start, 0 at the end.
    double previousOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap previous_;
    QVariantAnimation* animation_;
};

} // namespace tavrin
