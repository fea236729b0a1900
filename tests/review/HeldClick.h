#pragma once

#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace tavrin::test {

// A click as a hand makes it: the button goes down, events run for about 100 ms while it is
// held, then it comes up. QTest::mouseClick presses and releases in one go and cannot show a
// control that loses its press to a focus change in between. `at` defaults to the centre.
inline void heldClick(QWidget* widget, QPoint at = QPoint(-1, -1), Qt::MouseButton button = Qt::LeftButton) {
    if (at == QPoint(-1, -1)) {
        at = widget->rect().center();
    }
    const QPointer<QWidget> target(widget);
    QTest::mousePress(widget, button, Qt::NoModifier, at);
    QTest::qWait(100);
    if (target) {
        QTest::mouseRelease(widget, button, Qt::NoModifier, at);
    }
}

} // namespace tavrin::test
