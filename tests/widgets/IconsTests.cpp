#include "widgets/Icons.h"

#include <QAction>
#include <QPushButton>
#include <QSet>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// Coverage of a drawing: how many pixels it paints, and in which colour.
int paintedPixels(const QImage& image, QColor* colour = nullptr) {
    int painted = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255 && colour) {
                *colour = pixel;
            }
            painted += pixel.alpha() > 0;
        }
    }
    return painted;
}

TEST(Icons, EverySymbolHasADrawingInTheAskedColour) {
    const QList<Icon> symbols = Icons::all();
    EXPECT_GE(symbols.size(), 60);
    QSet<QString> paths;
    for (const Icon symbol : symbols) {
        const std::string name = Icons::drawingPath(symbol).toStdString();
        paths.insert(Icons::drawingPath(symbol));
        const QImage image = Icons::pixmap(symbol, 32, QColor(255, 0, 0)).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32)) << name;
        QColor solid;
        const int painted = paintedPixels(image, &solid);
        EXPECT_GT(painted, 20) << name;
        EXPECT_LT(painted, 32 * 32) << name;
        EXPECT_EQ(solid, QColor(255, 0, 0)) << name;
        EXPECT_FALSE(Icons::icon(symbol).isNull()) << name;
        EXPECT_FALSE(Icons::tinted(symbol, Qt::yellow).pixmap(16).isNull()) << name;
    }
    EXPECT_EQ(paths.size(), symbols.size()) << "every symbol has a drawing of its own";
    // Pairs shown side by side differ.
    EXPECT_NE(paintedPixels(Icons::pixmap(Icon::star, 32, Qt::white).toImage()),
              paintedPixels(Icons::pixmap(Icon::starFilled, 32, Qt::white).toImage()));
}

TEST(Icons, ButtonsNeverStayEmpty) {
    QPushButton iconOnly;
    EXPECT_TRUE(Icons::applyTo(&iconOnly, Icon::trash, "Delete"));
    EXPECT_FALSE(iconOnly.icon().isNull());
    EXPECT_TRUE(iconOnly.text().isEmpty());

    // An icon that could not be made.
    QPushButton unknown;
    EXPECT_FALSE(Icons::applyTo(&unknown, QIcon(), "Delete"));
    EXPECT_TRUE(unknown.icon().isNull());
    EXPECT_EQ(unknown.text(), "Delete");

    QPushButton labelled("Import Original Photos");
    EXPECT_FALSE(Icons::applyTo(&labelled, QIcon(), "Import"));
    EXPECT_EQ(labelled.text(), "Import Original Photos");

    QAction action;
    EXPECT_TRUE(Icons::applyTo(&action, Icon::share, "Export"));
    EXPECT_FALSE(action.icon().isNull());

    EXPECT_EQ(Icons::themeName(Icon::trash), "edit-delete");
    EXPECT_EQ(Icons::themeName(Icon::starFilled), "");
}

} // namespace
} // namespace tavrin
