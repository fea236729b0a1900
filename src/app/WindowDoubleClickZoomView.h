#pragma once

#include <QPointer>
#include <QWidget>

class QWindow;

namespace tavrin {

// An invisible helper placed in a window: a double click of the left button within the top 56
// points of that window (where the toolbar lies) toggles the window between maximised and its
// previous size. It watches the window's own native events, so it sees every double click in that
// window once, never those of other windows, and never swallows one: the control under the
// pointer still gets the click.
class WindowDoubleClickZoomView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kZoomBandHeight = 56.0;

    explicit WindowDoubleClickZoomView(QWidget* parent = nullptr);
    ~WindowDoubleClickZoomView() override;

    // Starts watching the window this view is in, unless it already watches that window.
    void installMonitorIfNeeded();
    void removeMonitor();

    // Whether a click `yFromTop` points below the top edge of a window `windowHeight` high lies in
    // the zoom band.
    static bool isInZoomBand(double yFromTop, double windowHeight);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> installedWindow_;
    QPointer<QWindow> monitoredHandle_;
};

} // namespace tavrin
