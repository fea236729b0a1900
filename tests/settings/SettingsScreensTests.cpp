/*
 * Grabs the settings window in each account state and the user guide in each section, under the
 * dark palette. The tests check how many pictures come back, their size and names, and that
 * grabbing leaves the account and the guide selection as they were. When TAVRIN_SCREENS_DIR is
 * set, the pictures are written there as PNG files.
 */
#include "settings/AccountPanel.h"
#include "settings/SettingsScreens.h"
#include "settings/SettingsView.h"
#include "settings/UserGuideView.h"
#include "SettingsTestSupport.h"
#include "widgets/SharedColors.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Writes the pictures where TAVRIN_SCREENS_DIR points, for people to look at.
void keep(const QList<ScreenImage>& images) {
    // With the variable unset or empty, nothing is written.
    const QString dir = qEnvironmentVariable("TAVRIN_SCREENS_DIR");
    if (dir.isEmpty()) {
        return;
    }
    QDir().mkpath(dir);
    for (const ScreenImage& image : images) {
        // Each picture is saved as its name plus ".png" in that folder.
        image.image.save(dir + QLatin1Char('/') + image.name + QStringLiteral(".png"));
    }
}

class SettingsScreensTest : public test::SettingsFixture {
protected:
    // The dark palette is applied before any view is built, so the grabs use it.
    SettingsScreensTest() { SharedColors::applyDarkPalette(*qApp); }
};

TEST_F(SettingsScreensTest, SettingsWindowInEveryAccountState) {
    SettingsView view(*appStore, *accessStore);
    view.resize(1000, 900);
    view.show();
    const AccountState before = accessStore->account();
    // Four pictures, one per account state, each the view's pixel size. The store's account
    // afterwards equals the one taken before grabbing.
    const QList<ScreenImage> images = grabAccountStates(&view, *accessStore);
    ASSERT_EQ(images.size(), 4);
    for (const ScreenImage& image : images) {
        EXPECT_EQ(image.image.size(), view.size() * view.devicePixelRatio()) << image.name.toStdString();
    }
    EXPECT_EQ(accessStore->account(), before);
    EXPECT_EQ(view.accountPanel()->titleLabel()->text(), "Not signed in");
    keep(images);
}

TEST_F(SettingsScreensTest, EveryGuideSection) {
    UserGuideView guide;
    guide.resize(1400, 920);
    guide.show();
    // Nine pictures, from the overview to the storage commands, after which the guide is back on
    // the overview.
    const QList<ScreenImage> images = grabGuideSections(&guide, guide);
    ASSERT_EQ(images.size(), 9);
    EXPECT_EQ(images.first().name, "guide-overview");
    EXPECT_EQ(images.last().name, "guide-storageCommands");
    for (const ScreenImage& image : images) {
        EXPECT_FALSE(image.image.isNull());
    }
    EXPECT_EQ(guide.selectedSection(), UserGuideSection::overview);
    keep(images);
}

} // namespace
