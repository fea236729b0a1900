/*
 * Tests for the settings window over the fixture's real settings file and fake account service.
 * Controls are driven with QTest clicks and moves or with the view's own adjust methods. Each
 * check compares the application state, the `saved` list of writes and the file read back, both
 * through the store and as raw JSON. Changes made elsewhere in the program are imitated with
 * change(), followed by refresh() so the controls take them up. Signing in goes through the access
 * store and waits for each asynchronous step.
 */
#include "settings/AccountPanel.h"
#include "settings/SettingsSectionCard.h"
#include "settings/SettingsToggle.h"
#include "settings/SettingsView.h"
#include "SettingsTestSupport.h"
#include "widgets/AdaptiveGrid.h"
#include "widgets/SegmentedControl.h"
#include "widgets/TavrinSlider.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Collects the control's segment labels in segment order.
QStringList labels(const SegmentedControl& control) {
    QStringList labels;
    for (int segment = 0; segment < control.segmentCount(); ++segment) {
        labels << control.label(segment);
    }
    return labels;
}

class SettingsViewTest : public test::SettingsFixture {
protected:
    void makeView() {
        view = std::make_unique<SettingsView>(*appStore, *accessStore);
        view->resize(900, 820);
        view->show();
    }

    // Clicks the centre of the segment's rectangle, so the choice goes through the control's own
    // mouse handling.
    static void choose(SegmentedControl* picker, int index) {
        QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(index).center());
    }
    static double reviewPickerOpacity(const SettingsView& v) {
        // Reads the dimming of the review picker from its opacity effect. The picker is expected
        // to carry a QGraphicsOpacityEffect.
        return static_cast<QGraphicsOpacityEffect*>(v.reviewModePicker()->graphicsEffect())->opacity();
    }
    // Where the slider's knob sits for a value.
    static QPoint sliderPoint(const TavrinSlider* slider, double value) {
        // The knob's x is the track inset plus the value's share of the track width. For example,
        // 0.25 lands a quarter of the way along the track; y is the slider's middle.
        const double x = TavrinSlider::trackInset + value * TavrinSlider::trackWidth(slider->width());
        return QPoint(static_cast<int>(std::lround(x)), slider->height() / 2);
    }
    // Goes through the store, not the panel, and waits after both the code request and the
    // verification because each finishes later.
    void signIn() {
        accessStore->setEmail(QStringLiteral("me@example.org"));
        accessStore->requestVerificationCode();
        ASSERT_TRUE(test::waitUntil(
            [&] { return accessStore->account().connectionStatus == ConnectionStatus::pendingVerification; }));
        accessStore->setVerificationCode(test::FakeAuthentication::kGoodCode);
        accessStore->verifyCode();
        ASSERT_TRUE(
            test::waitUntil([&] { return accessStore->account().connectionStatus == ConnectionStatus::connected; }));
    }

    std::unique_ptr<SettingsView> view;
};

TEST_F(SettingsViewTest, FourCardsInTwoColumnsAtTheWindowsSmallestSize) {
    makeView();
    // 760 by 720 is the window's smallest size. processEvents lets the grid lay out at that size
    // before it is read.
    view->resize(760, 720);
    QCoreApplication::processEvents();
    const AdaptiveGrid* grid = view->cardGrid();
    ASSERT_EQ(grid->cards().size(), 4);
    QStringList titles;
    for (QWidget* card : grid->cards()) {
        titles.append(static_cast<SettingsSectionCard*>(card)->title());
    }
    EXPECT_EQ(titles, (QStringList{"General", "AI analysis", "Account", "Advanced"}));
    EXPECT_EQ(grid->columnCount(), 2);
    // Reading order, and the cards of a row share its height.
    const QList<QWidget*>& cards = grid->cards();
    EXPECT_EQ(cards[0]->y(), cards[1]->y());
    EXPECT_LT(cards[0]->x(), cards[1]->x());
    EXPECT_EQ(cards[0]->height(), cards[1]->height());
    EXPECT_EQ(cards[2]->x(), cards[0]->x());
    // The second row starts at least one 16-pixel gap below the first row's cards.
    EXPECT_GE(cards[2]->y(), cards[0]->geometry().bottom() + 16);
    // 595 is one below 2 × 290 + 16 = 596, the width of two 290 cards and one gap, and it gives
    // one column. 880 stays at two.
    EXPECT_EQ(AdaptiveGrid::columnCount(880, 290, 16), 2);
    EXPECT_EQ(AdaptiveGrid::columnCount(595, 290, 16), 1);
}

TEST_F(SettingsViewTest, EachControlWritesItsOneFieldAtOnce) {
    makeView();
    EXPECT_EQ(view->appModePicker()->currentIndex(), 0);
    EXPECT_EQ(labels(*view->appModePicker()), (QStringList{"Review", "Develop", "Learn"}));
    EXPECT_EQ(labels(*view->reviewModePicker()), (QStringList{"Grid", "Preview"}));

    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<void(AppSettings&)> expectedChange;
    };
    const QList<Case> cases{
        {"review view", [&] { choose(view->reviewModePicker(), 1); },
         [](AppSettings& s) { s.general.defaultReviewMode = ReviewMode::preview; }},
        {"app mode", [&] { choose(view->appModePicker(), 2); },
         [](AppSettings& s) { s.general.defaultAppMode = AppMode::learn; }},
        {"system theme", [&] { QTest::mouseClick(view->useSystemThemeToggle()->checkBox(), Qt::LeftButton); },
         [](AppSettings& s) { s.general.useSystemTheme = true; }},
        {"remember folder", [&] { QTest::mouseClick(view->rememberLastFolderToggle()->checkBox(), Qt::LeftButton); },
         [](AppSettings& s) { s.general.rememberLastFolder = false; }},
        {"analysis", [&] { QTest::mouseClick(view->analysisEnabledToggle()->checkBox(), Qt::LeftButton); },
         [](AppSettings& s) { s.aiAnalysis.enabled = false; }},
        {"after import", [&] { QTest::mouseClick(view->analyzeAfterImportToggle()->checkBox(), Qt::LeftButton); },
         [](AppSettings& s) { s.aiAnalysis.analyzeAutomaticallyAfterImport = true; }},
        {"more tags", [&] { QTest::mouseClick(view->moreTagsButton(), Qt::LeftButton); },
         [](AppSettings& s) { s.aiAnalysis.maximumTagsPerImage = 11; }},
    };
    // The cases build on each other: each expected value starts from the current settings left by
    // the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppSettings expected = current();
        c.expectedChange(expected);
        const qsizetype before = saved.size();
        c.act();
        // Each action must cause exactly one write, and both the in-memory settings and the file
        // loaded back must match.
        ASSERT_EQ(saved.size(), before + 1);
        EXPECT_EQ(current(), expected);
        EXPECT_EQ(settingsStore->load(), expected);
    }
    const QJsonObject file = fileJson();
    // The app mode is stored in the file as a lowercase name, not a segment index.
    EXPECT_EQ(file["general"].toObject()["defaultAppMode"].toString(), "learn");
    EXPECT_EQ(file["aiAnalysis"].toObject()["maximumTagsPerImage"].toInt(), 11);

    // With analysis off, the other analysis controls stay usable and keep their values.
    EXPECT_FALSE(view->analysisEnabledToggle()->isChecked());
    EXPECT_TRUE(view->analyzeAfterImportToggle()->isEnabled());
    EXPECT_TRUE(view->analyzeAfterImportToggle()->isChecked());
    EXPECT_TRUE(view->fewerTagsButton()->isEnabled());
    EXPECT_TRUE(view->confidenceSlider()->isEnabled());
    // The label shows 11, the value the more-tags press gave in the cases above.
    EXPECT_EQ(view->maximumTagsLabel()->text(), "11");
}

TEST_F(SettingsViewTest, StartupReviewPickerOnlyCountsWhenReviewStartsFirst) {
    makeView();
    EXPECT_TRUE(view->reviewModePicker()->isEnabled());
    EXPECT_DOUBLE_EQ(reviewPickerOpacity(*view), 1.0);
    for (const int mode : {1, 2}) {
        choose(view->appModePicker(), mode);
        // Develop and Learn disable the review picker and dim it to 0.45 opacity. Only Review,
        // index 0, makes it count.
        EXPECT_FALSE(view->reviewModePicker()->isEnabled());
        EXPECT_DOUBLE_EQ(reviewPickerOpacity(*view), 0.45);
    }
    choose(view->appModePicker(), 0);
    EXPECT_TRUE(view->reviewModePicker()->isEnabled());
    EXPECT_DOUBLE_EQ(reviewPickerOpacity(*view), 1.0);

    // A mode switch in the main window saves new start-up modes; the window follows.
    change([](AppSettings& s) {
        s.general.defaultAppMode = AppMode::develop;
        s.general.defaultReviewMode = ReviewMode::preview;
    });
    // change() does not update the window, so refresh() brings the new start-up modes into the
    // pickers.
    view->refresh();
    EXPECT_EQ(view->appModePicker()->currentIndex(), 1);
    EXPECT_EQ(view->reviewModePicker()->currentIndex(), 1);
    EXPECT_FALSE(view->reviewModePicker()->isEnabled());
}

TEST_F(SettingsViewTest, MaximumTagsStepsWithinOneToThirty) {
    struct Case {
        int stored;
        bool minusEnabled;
        bool plusEnabled;
        int delta;
        std::optional<int> written; // none: the press writes nothing
    };
    // Stored values outside 1 to 30 are shown as they are. A press from there writes a value
    // inside the range: -7 plus 1 writes 1, not -6, and 40 minus 1 writes 30, not 39. A press that
    // would leave the range from 1 or 30 writes nothing.
    const Case cases[] = {
        {1, false, true, -1, std::nullopt}, {1, false, true, +1, 2},  {30, true, false, +1, std::nullopt},
        {30, true, false, -1, 29},          {0, false, true, +1, 1},  {40, true, false, -1, 30},
        {-7, false, true, +1, 1},           {2, true, true, -1, 1},   {29, true, true, +1, 30},
    };
    makeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        change([&](AppSettings& s) { s.aiAnalysis.maximumTagsPerImage = c.stored; });
        view->refresh();
        EXPECT_EQ(view->maximumTagsLabel()->text(), QString::number(c.stored));
        EXPECT_EQ(view->fewerTagsButton()->isEnabled(), c.minusEnabled);
        EXPECT_EQ(view->moreTagsButton()->isEnabled(), c.plusEnabled);
        const qsizetype before = saved.size();
        // Calls the same step the minus and plus buttons use, so every case can try both
        // directions.
        view->adjustMaximumTags(c.delta);
        if (c.written) {
            ASSERT_EQ(saved.size(), before + 1);
            EXPECT_EQ(current().aiAnalysis.maximumTagsPerImage, *c.written);
            EXPECT_EQ(view->maximumTagsLabel()->text(), QString::number(*c.written));
            EXPECT_EQ(settingsStore->load().aiAnalysis.maximumTagsPerImage, *c.written);
        } else {
            EXPECT_EQ(saved.size(), before);
            EXPECT_EQ(current().aiAnalysis.maximumTagsPerImage, c.stored);
        }
    }
}

TEST_F(SettingsViewTest, ConfidenceShowsTwoDigitsAndEachStepOfADragIsSaved) {
    makeView();
    TavrinSlider* slider = view->confidenceSlider();
    EXPECT_EQ(view->confidenceLabel()->text(), "0.25");
    EXPECT_DOUBLE_EQ(slider->value(), 0.25);

    QTest::mousePress(slider, Qt::LeftButton, {}, sliderPoint(slider, 0.25));
    // Pressing exactly on the current value's knob makes no write.
    EXPECT_TRUE(saved.isEmpty()); // pressing on the knob changes nothing
    QTest::mouseMove(slider, sliderPoint(slider, 0.3));
    EXPECT_EQ(view->confidenceLabel()->text(), "0.30");
    // The moves to 0.31 and 0.36 get no write of their own. The list below holds only 0.3, 0.35
    // and 0.4, one write per saved step.
    for (const double value : {0.31, 0.35, 0.36, 0.4}) {
        QTest::mouseMove(slider, sliderPoint(slider, value));
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, sliderPoint(slider, 0.4));

    QList<double> written;
    for (const AppSettings& s : saved) {
        written.append(s.aiAnalysis.minimumConfidence);
    }
    EXPECT_EQ(written, (QList<double>{0.3, 0.35, 0.4}));
    EXPECT_EQ(view->confidenceLabel()->text(), "0.40");
    EXPECT_EQ(fileJson()["aiAnalysis"].toObject()["minimumConfidence"].toDouble(), 0.4);

    // A value from the file outside the slider's range is shown as it is.
    change([](AppSettings& s) { s.aiAnalysis.minimumConfidence = 1.5; });
    view->refresh();
    EXPECT_EQ(view->confidenceLabel()->text(), "1.50");
}

TEST_F(SettingsViewTest, ResetWhileSignedInKeepsTheSessionAndRestoresEveryDefault) {
    // Every field is set away from its default, including a saved filter and another service
    // address, and then written to the file.
    change([](AppSettings& s) {
        s.general = GeneralSettings{AppMode::learn, ReviewMode::preview, true, false};
        s.aiAnalysis = AIAnalysisSettings{false, true, 3, 0.8};
        s.savedFilters.append(LibraryFilterPreset{});
        s.savedFilters.first().name = QStringLiteral("Keepers");
        s.accessAPIBaseURL = QStringLiteral("https://elsewhere.example.org/v1/");
    });
    settingsStore->save(current());
    makeView();
    signIn();
    ASSERT_EQ(view->accountPanel()->titleLabel()->text(), "Connected");

    // Reset runs while signed in, so the session has to survive it.
    QTest::mouseClick(view->resetButton(), Qt::LeftButton);

    AppSettings defaults = AppSettings::defaults();
    EXPECT_EQ(current(), defaults);
    EXPECT_EQ(view->appModePicker()->currentIndex(), 0);
    EXPECT_EQ(view->reviewModePicker()->currentIndex(), 0);
    EXPECT_FALSE(view->useSystemThemeToggle()->isChecked());
    EXPECT_TRUE(view->rememberLastFolderToggle()->isChecked());
    EXPECT_TRUE(view->analysisEnabledToggle()->isChecked());
    EXPECT_FALSE(view->analyzeAfterImportToggle()->isChecked());
    EXPECT_EQ(view->maximumTagsLabel()->text(), "10");
    EXPECT_EQ(view->confidenceLabel()->text(), "0.25");
    EXPECT_EQ(view->baseURLLabel()->text(), defaultAccessAPIBaseURL());

    // Still signed in: the panel, the settings store and the file keep the session.
    EXPECT_EQ(accessStore->account().connectionStatus, ConnectionStatus::connected);
    EXPECT_EQ(view->accountPanel()->titleLabel()->text(), "Connected");
    ASSERT_TRUE(settingsStore->loadAccountSession());
    EXPECT_EQ(settingsStore->loadAccountSession()->token, test::FakeAuthentication::kToken);
    const QJsonObject file = fileJson();
    EXPECT_EQ(file["accountSession"].toObject()["email"].toString(), "me@example.org");
    // The reset also empties the saved filters and restores the default service address in the
    // file.
    EXPECT_TRUE(file["savedFilters"].toArray().isEmpty());
    EXPECT_EQ(file["accessAPIBaseURL"].toString(), defaultAccessAPIBaseURL());
    const QJsonObject general = file["general"].toObject();
    EXPECT_EQ(general["defaultAppMode"].toString(), "review");
    EXPECT_EQ(general["defaultReviewMode"].toString(), "grid");
    EXPECT_FALSE(general["useSystemTheme"].toBool(true));
    EXPECT_TRUE(general["rememberLastFolder"].toBool(false));
    const QJsonObject analysis = file["aiAnalysis"].toObject();
    EXPECT_TRUE(analysis["enabled"].toBool(false));
    EXPECT_FALSE(analysis["analyzeAutomaticallyAfterImport"].toBool(true));
    EXPECT_EQ(analysis["maximumTagsPerImage"].toInt(), 10);
    EXPECT_EQ(analysis["minimumConfidence"].toDouble(), 0.25);
    // The settings store still returns the token, yet the file's bytes never contain it, so it is
    // held outside the file.
    EXPECT_FALSE(fileBytes().contains(test::FakeAuthentication::kToken.toUtf8()));
}

TEST_F(SettingsViewTest, AfterSigningInNoSettingChangeWritesTheToken) {
    makeView();
    signIn();
    // Three different writes after sign-in: a toggle, a picker choice and a tag step.
    QTest::mouseClick(view->useSystemThemeToggle()->checkBox(), Qt::LeftButton);
    choose(view->appModePicker(), 1);
    view->adjustMaximumTags(+1);

    const QByteArray bytes = fileBytes();
    EXPECT_FALSE(bytes.contains(test::FakeAuthentication::kToken.toUtf8()));
    // The file keeps the session's email but has no token field.
    EXPECT_FALSE(fileJson()["accountSession"].toObject().contains("token"));
    EXPECT_EQ(fileJson()["accountSession"].toObject()["email"].toString(), "me@example.org");
    EXPECT_TRUE(fileJson()["general"].toObject()["useSystemTheme"].toBool());
    EXPECT_EQ(settingsStore->loadAccountSession()->token, test::FakeAuthentication::kToken);

    // Signing out then changing a setting does not bring the session back.
    QTest::mouseClick(view->accountPanel()->signOutButton(), Qt::LeftButton);
    // After sign-out, a later write leaves out the whole accountSession object, not just the
    // token.
    view->adjustMaximumTags(+1);
    EXPECT_FALSE(fileJson().contains("accountSession"));
    EXPECT_FALSE(settingsStore->loadAccountSession());
}

TEST_F(SettingsViewTest, AChangeTheDiskCannotHoldIsShownAsNotSaved) {
    makeView();
    EXPECT_FALSE(view->saveFailureLabel()->isVisible());
    const QByteArray before = fileBytes();
    {
        test::FileSizeLimit full(16);
        // With test::FileSizeLimit(16) in scope, this click's save fails. The checks below show
        // the file bytes unchanged while the setting changed in memory.
        QTest::mouseClick(view->useSystemThemeToggle()->checkBox(), Qt::LeftButton);
    }
    // The window says the change holds for this run only; the file is as it was.
    EXPECT_TRUE(current().general.useSystemTheme);
    EXPECT_TRUE(view->saveFailureLabel()->isVisible());
    EXPECT_TRUE(view->saveFailureLabel()->text().startsWith(QStringLiteral("Not saved. ")))
        << view->saveFailureLabel()->text().toStdString();
    // The notice names the settings file's path, so the user can see which file was not written.
    EXPECT_TRUE(view->saveFailureLabel()->text().contains(settingsStore->filePath()));
    EXPECT_EQ(fileBytes(), before);

    // The next change that is written takes the notice away, and the file holds both.
    QTest::mouseClick(view->rememberLastFolderToggle()->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(view->saveFailureLabel()->isVisible());
    EXPECT_EQ(fileJson().value(QStringLiteral("general")).toObject().value(QStringLiteral("useSystemTheme")).toBool(),
              true);
}

TEST_F(SettingsViewTest, ServiceAddressIsShownAndNeverEdited) {
    // The address contains angle brackets, so a rich-text label would not show it as written.
    change([](AppSettings& s) { s.accessAPIBaseURL = QStringLiteral("https://api.example.org/<v1>/"); });
    makeView();
    EXPECT_EQ(view->baseURLLabel()->text(), current().accessAPIBaseURL);
    EXPECT_EQ(view->baseURLLabel()->textFormat(), Qt::PlainText);
    // The address can be selected with the mouse for copying, but it is not a text field.
    EXPECT_TRUE(view->baseURLLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The only text fields of the window are the account panel's.
    for (const QLineEdit* field : view->findChildren<QLineEdit*>()) {
        // Any QLineEdit in the window must be one of the account panel's two fields.
        EXPECT_TRUE(field == view->accountPanel()->emailField() || field == view->accountPanel()->codeField());
    }
}

} // namespace
