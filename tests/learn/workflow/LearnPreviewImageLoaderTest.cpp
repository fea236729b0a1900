#include "learn/workflow/LearnPreviewImageLoader.h"

#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

using namespace tavrin;
using tavrin::test::waitUntil;

namespace {

class LearnPreviewImageLoaderTest : public tavrin::test::TempDataHomeTest {
protected:
    QString picture(const QString& name, Qt::GlobalColor color) const {
        QImage image(400, 300, QImage::Format_RGB888);
        image.fill(color);
        const QString path = home.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path));
        return path;
    }
};

} // namespace

// The loader, not the view, decides when a decode runs: a new key, or a shown size grown past a
// quarter more than the last load's; a newer load overtakes an older one, which then shows nothing.
TEST_F(LearnPreviewImageLoaderTest, LoadsForANewKeyOrAGrownSizeAndShowsOnlyTheNewestLoad) {
    const QString red = picture(QStringLiteral("red.png"), Qt::red);
    const QString blue = picture(QStringLiteral("blue.png"), Qt::blue);
    LearnPreviewImageLoader loader;
    int changes = 0;
    QObject::connect(&loader, &LearnPreviewImageLoader::imageChanged, [&] { ++changes; });

    loader.show({red, std::nullopt}, {}, QSize(100, 75), 1.0);
    EXPECT_TRUE(loader.isLoading());
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(waitUntil([&] { return !loader.isLoading(); }));
    EXPECT_EQ(loader.image().size(), QSize(100, 75));
    EXPECT_EQ(changes, 2);

    loader.show({red, std::nullopt}, {}, QSize(100, 75), 1.0);
    loader.resize(QSize(120, 90), 1.0);
    loader.resize(QSize(50, 40), 1.0);
    EXPECT_FALSE(loader.isLoading());
    EXPECT_EQ(changes, 2);
    loader.resize(QSize(200, 150), 2.0);
    EXPECT_TRUE(loader.isLoading());
    EXPECT_TRUE(loader.image().isNull());
    ASSERT_TRUE(waitUntil([&] { return !loader.isLoading(); }));
    EXPECT_EQ(loader.image().size(), QSize(400, 300));
    EXPECT_EQ(loader.image().devicePixelRatio(), 2.0);

    // Overtaken at once: only the newest key's picture ever shows.
    const QUuid token = QUuid::createUuid();
    loader.show({blue, std::nullopt}, {}, QSize(100, 75), 1.0);
    loader.show({red, token}, {}, QSize(100, 75), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !loader.isLoading(); }));
    EXPECT_EQ(loader.key(), (PreviewReloadKey{red, token}));
    ASSERT_FALSE(loader.image().isNull());
    EXPECT_EQ(loader.image().pixelColor(10, 10), QColor(Qt::red));

    // Outside the allowed folder nothing is read.
    const QString folder = home.path() + QStringLiteral("/allowed");
    ASSERT_TRUE(QDir().mkpath(folder));
    loader.show({red, token}, folder, QSize(100, 75), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !loader.isLoading(); }));
    EXPECT_TRUE(loader.image().isNull());
}
