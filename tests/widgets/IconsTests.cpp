#include "widgets/Icons.h"

#include <QAction>
#include <QPushButton>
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
    const QStringList names = Icons::symbolNames();
    EXPECT_GE(names.size(), 60);
    for (const QString& name : names) {
        const QImage image = Icons::pixmap(name, 32, QColor(255, 0, 0)).toImage();
        ASSERT_EQ(image.size(), QSize(32, 32)) << name.toStdString();
        QColor solid;
        const int painted = paintedPixels(image, &solid);
        EXPECT_GT(painted, 20) << name.toStdString();
        EXPECT_LT(painted, 32 * 32) << name.toStdString();
        EXPECT_EQ(solid, QColor(255, 0, 0)) << name.toStdString();
        EXPECT_FALSE(Icons::icon(name).isNull()) << name.toStdString();
        EXPECT_FALSE(Icons::tinted(name, Qt::yellow).pixmap(16).isNull()) << name.toStdString();
    }
    // Pairs shown side by side differ.
    EXPECT_NE(paintedPixels(Icons::pixmap("star", 32, Qt::white).toImage()),
              paintedPixels(Icons::pixmap("star.fill", 32, Qt::white).toImage()));
}

TEST(Icons, ButtonsNeverStayEmpty) {
    QPushButton iconOnly;
    EXPECT_TRUE(Icons::applyTo(&iconOnly, "trash", "Delete"));
    EXPECT_FALSE(iconOnly.icon().isNull());
    EXPECT_TRUE(iconOnly.text().isEmpty());

    QPushButton unknown;
    EXPECT_FALSE(Icons::applyTo(&unknown, "no.such.symbol", "Delete"));
    EXPECT_TRUE(unknown.icon().isNull());
    EXPECT_EQ(unknown.text(), "Delete");

    QPushButton labelled("Import Original Photos");
    EXPECT_FALSE(Icons::applyTo(&labelled, "no.such.symbol", "Import"));
    EXPECT_EQ(labelled.text(), "Import Original Photos");

    QAction action;
    EXPECT_FALSE(Icons::applyTo(&action, "no.such.symbol", "Export"));
    EXPECT_EQ(action.text(), "Export");

    EXPECT_TRUE(Icons::icon("no.such.symbol").isNull());
    EXPECT_TRUE(Icons::pixmap("no.such.symbol", 16, Qt::white).isNull());
    EXPECT_EQ(Icons::themeName("trash"), "edit-delete");
    EXPECT_EQ(Icons::themeName("star.fill"), "");
}

} // namespace
} // namespace tavrin
