#include "widgets/ButtonStyle.h"
#include "widgets/SharedColors.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

int distance(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// The prominent button draws its ring only while it has the keyboard focus, and a click never
// gives it the focus.
TEST(ButtonStyleTest, AProminentButtonDrawsItsFocusRingOnlyWithTheKeyboardFocus) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QPushButton* prominent = makePaneButton(QStringLiteral("Import Photos"), ButtonStyle::borderedProminent,
                                            Icon::folderAdd, &window);
    QPushButton* bordered = makePaneButton(QStringLiteral("Save"), ButtonStyle::bordered, std::nullopt, &window);
    column->addWidget(prominent);
    column->addWidget(bordered);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(prominent->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(bordered->focusPolicy(), Qt::NoFocus);

    // The top edge's middle (the border) against the face just inside it (the padding).
    const auto edgeAndFace = [&] {
        const QImage image = prominent->grab().toImage();
        const int x = image.width() / 2;
        return std::make_pair(image.pixel(x, 0), image.pixel(x, 3));
    };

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

} // namespace
} // namespace tavrin
