#include "widgets/ButtonStyle.h"
#include "widgets/SharedColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The prominent button draws its ring only while it has the keyboard focus, and a click never
// gives it the focus; Tab does.
TEST(ButtonStyleTest, AProminentButtonDrawsItsFocusRingOnlyWithTheKeyboardFocus) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // Where the keys are: a window gives its first control in the Tab order the focus.
    auto* field = new QLineEdit(&window);
    column->addWidget(field);
    QPushButton* prominent = makePaneButton(QStringLiteral("Import Photos"), ButtonStyle::borderedProminent,
                                            Icon::folderAdd, &window);
    QPushButton* bordered = makePaneButton(QStringLiteral("Save"), ButtonStyle::bordered, std::nullopt, &window);
    column->addWidget(prominent);
    column->addWidget(bordered);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(prominent->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(bordered->focusPolicy(), Qt::TabFocus);

    // The top edge's middle (the border) against the face just inside it (the padding).
    const auto edgeAndFace = [&] {
        const QImage image = prominent->grab().toImage();
        const int x = image.width() / 2;
        return std::make_pair(image.pixel(x, 0), image.pixel(x, 3));
    };

    ASSERT_TRUE(field->hasFocus());
    QTest::mouseClick(prominent, Qt::LeftButton);
    ASSERT_FALSE(prominent->hasFocus()) << "a click gives it no focus";
    const auto [restEdge, restFace] = edgeAndFace();
    EXPECT_LE(distance(restFace, SharedColors::accent().rgb()), 6) << "filled with the accent colour";
    EXPECT_LE(distance(restEdge, restFace), 6) << "no ring without the focus";

    prominent->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(prominent->hasFocus());
    const auto [focusEdge, focusFace] = edgeAndFace();
    EXPECT_GE(distance(focusEdge, focusFace), 60) << "a ring with the focus";

    bordered->setFocus(Qt::TabFocusReason);
    const auto [againEdge, againFace] = edgeAndFace();
    EXPECT_LE(distance(againEdge, againFace), 6) << "and none once the focus has gone";
}

// Every kind of pane button: a held click leaves the focus where it was; Tab reaches it; with the
// focus it looks different (its ring) and Space, Return and Enter act on it.
TEST(ButtonStyleTest, TabReachesEveryKindOfPaneButtonWhichShowsItAndActsOnItsKeys) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    column->addWidget(field);
    auto* flat = new QToolButton(&window);
    flat->setText(QStringLiteral("Apply"));
    flat->setAutoRaise(true);
    flat->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 2px 2px; }"));
    takeFocusByTabOnly(flat);
    auto* toggle = new QCheckBox(QStringLiteral("Picked"), &window);
    takeFocusByTabOnly(toggle);
    const QList<QAbstractButton*> buttons{
        makePaneButton(QStringLiteral("Import Photos"), ButtonStyle::borderedProminent, Icon::folderAdd, &window),
        makePaneButton(QStringLiteral("Save"), ButtonStyle::bordered, std::nullopt, &window), flat, toggle};
    for (QAbstractButton* button : buttons) {
        column->addWidget(button);
    }
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (QAbstractButton* button : buttons) {
        SCOPED_TRACE(button->text().toStdString());
        int clicks = 0;
        const QMetaObject::Connection counted = QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        field->setFocus(Qt::MouseFocusReason);
        const QImage unfocused = button->grab().toImage();
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        QTest::qWait(100);
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(field->hasFocus()) << "a held click leaves the focus where it was";

        // Tab from the field walks the buttons in order up to this one.
        for (int steps = 0; steps < buttons.size() && !button->hasFocus(); ++steps) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_TRUE(button->hasFocus());
        const QImage focused = button->grab().toImage();
        ASSERT_EQ(focused.size(), unfocused.size());
        int changed = 0;
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                changed += distance(focused.pixel(x, y), unfocused.pixel(x, y)) > 60 ? 1 : 0;
            }
        }
        EXPECT_GE(changed, focused.width()) << "a ring along its edges";

        for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(button, key);
        }
        EXPECT_EQ(clicks, 4);
        EXPECT_TRUE(button->hasFocus());
        QObject::disconnect(counted);
    }
}

} // namespace
} // namespace tavrin
