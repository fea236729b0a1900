// The Review panes beside a screen that keeps the keys, clicked as a hand clicks: the button goes
// down, stays down for about 100 ms while events run, and comes up. Every button of the sidebar
// and the inspector does its action, and the keys are with the screen again afterwards.
#include "review/AdvancedFiltersForm.h"
#include "review/ReviewInspectorView.h"
#include "review/ReviewKeyCommandCatcher.h"
#include "review/ReviewSidebarView.h"
#include "review/SavedFilterRow.h"
#include "review/SavedFiltersList.h"
#include "widgets/CapsuleChip.h"
#include "widgets/DisclosureGroup.h"
#include "widgets/WrappingTagCloud.h"

#include "HeldClick.h"
#include "ReviewStoresTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace tavrin {
namespace {

// The Review layout in one window: the sidebar, a screen whose key catcher keeps the keys, and
// the inspector.
class ReviewPaneHeldClickTest : public test::ReviewStoresTest {
protected:
    // Builds one photo with two user tags and two AI tags, makes it the only asset in the window
    // and selects it. The folder chooser counts its calls and always declines, so Import never
    // opens a dialog.
    ReviewPaneHeldClickTest() {
        photo = makeAsset(QStringLiteral("/p/trip/IMG_1.jpg"), 1000, 1);
        photo.userTags = QStringList{"sky", "tree"};
        photo.aiAnalysisTags = {AIAnalysisTag{QStringLiteral("Forest"), 0.9}, AIAnalysisTag{QStringLiteral("Lake"), 0.8}};
        photo.aiAnalysisState = AIAnalysisState::analyzed;
        showWindow({photo});
        review.selectAsset(photo.id, PreviewSelectionIntent::jump, assets.visibleAssets());
        // The sink copies inspector updates into the window; tagsBecome checks the window as well
        // as the catalog.
        inspector.setAssetUpdatedSink([this](const LibraryAsset& asset) { assets.replaceVisibleAsset(asset); });
        imports.setFolderChooser([this]() -> std::optional<QString> {
            ++foldersAsked;
            return std::nullopt;
        });

        // Lays out the sidebar, the screen and the inspector in a row, with the screen taking the
        // stretch.
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        sidebar = new ReviewSidebarView(app, assets, library, imports, access, review, draft);
        screen = new QWidget;
        // The catcher is a child of the screen and gets empty callbacks; it is the widget every
        // case expects to hold focus.
        keys = new ReviewKeyCommandCatcher(KeyCommandCallbacks{}, screen);
        pane = new ReviewInspectorView(analysis, previewStore, inspector, assets, review, source);
        row->addWidget(sidebar);
        row->addWidget(screen, 1);
        row->addWidget(pane);
        window.resize(1000, 1900);
        window.show();
        window.activateWindow();
        // Waits for activation and for the catcher to have focus. This is the state each case must
        // return to.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(test::waitUntil([&] { return keys->hasFocus(); }));
    }

    AdvancedFiltersForm* form() const { return sidebar->filtersForm(); }
    QList<SavedFilterRow*> savedRows() const { return form()->savedFiltersList()->rows(); }
    // Finds the chip whose text matches exactly and returns its remove button. It returns null
    // when the cloud or the chip is absent, and the case loop treats that as not ready yet.
    QAbstractButton* chipRemover(WrappingTagCloud* cloud, const QString& text) const {
        for (int i = 0; cloud != nullptr && i < cloud->chipCount(); ++i) {
            auto* chip = static_cast<CapsuleChip*>(cloud->chipAt(i));
            if (chip->text() == text) {
                return chip->removeButton();
            }
        }
        return nullptr;
    }
    static QStringList labelsOf(const LibraryAsset& asset) {
        QStringList labels;
        for (const AIAnalysisTag& tag : asset.aiAnalysisTags) {
            labels.append(tag.label);
        }
        return labels;
    }
    // The tags are stored, and the window (which the inspector's chips are built from) holds them.
    bool tagsBecome(const QStringList& tags, const QStringList& aiLabels) const {
        return test::waitUntil([&] {
            const std::optional<LibraryAsset> stored = services.catalogStore->assetByID(photo.id);
            const QList<LibraryAsset>& window = assets.visibleAssets();
            // Catalog and window must both match, and the window must still hold only the one
            // photo.
            return stored && stored->userTags == tags && labelsOf(*stored) == aiLabels && window.size() == 1 &&
                   window[0].userTags == tags && labelsOf(window[0]) == aiLabels;
        });
    }
    // Clicks into the field as a user would, then selects everything so the typed text replaces
    // what was there.
    static void type(QLineEdit* edit, const QString& text) {
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Every button of both panes as they stand now.
    QList<QAbstractButton*> paneButtons() const {
        return sidebar->findChildren<QAbstractButton*>() + pane->findChildren<QAbstractButton*>();
    }

    LibraryAsset photo;
    QWidget window;
    ReviewSidebarView* sidebar = nullptr;
    QWidget* screen = nullptr;
    ReviewKeyCommandCatcher* keys = nullptr;
    ReviewInspectorView* pane = nullptr;
    int foldersAsked = 0;
};

TEST_F(ReviewPaneHeldClickTest, EveryButtonOfTheSidebarAndTheInspectorDoesItsActionOnAHeldClick) {
    // A preset with a name, the query alps and a lens filter, used by the saved-filter cases.
    LibraryFilterPreset saved{makeUuid(), QStringLiteral("Lenses"), QStringLiteral("alps"), {}};
    saved.filters.lens = QStringLiteral("35mm");
    // Each case prepares, then names its button, then says when its action counts as done. The
    // cases run in order and build on one another. The dusk tag added by Add tags is the one the
    // next chip removes. Picked feeds the draft that Apply must carry. Edit and Delete act on the
    // preset installed by the saved-filter Apply case.
    const struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<QAbstractButton*()> button;
        std::function<bool()> done;
        // Where the click lands; the centre when none (a toggle is clicked on its box).
        std::optional<QPoint> at = std::nullopt;
    } cases[] = {
        {"the inspector's Info closes", [] {}, [&] { return pane->infoGroup()->headerButton(); },
         [&] { return !pane->infoGroup()->isExpanded(); }},
        {"Add tags saves the field", [&] { type(pane->tagField(), QStringLiteral("sky, tree, dusk")); },
         [&] { return pane->addTagsButton(); }, [&] { return tagsBecome({"sky", "tree", "dusk"}, {"Forest", "Lake"}); }},
        {"a user tag's chip removes it", [] {}, [&] { return chipRemover(pane->savedTagsCloud(), QStringLiteral("dusk")); },
         [&] { return tagsBecome({"sky", "tree"}, {"Forest", "Lake"}); }},
        {"an AI tag's chip removes it", [] {}, [&] { return chipRemover(pane->aiTagsCloud(), QStringLiteral("Lake")); },
         [&] { return tagsBecome({"sky", "tree"}, {"Forest"}); }},
        {"Import Photos asks for a folder", [] {}, [&] { return sidebar->importButton(); },
         [&] { return foldersAsked == 1; }},
        {"All Photos clears the folder", [&] { assets.showFolder(QStringLiteral("/p/trip")); },
         [&] { return sidebar->allPhotosButton(); },
         [&] { return assets.searchFilters().folderPath.isEmpty() && !draft.isFolderFilterActive(); }},
        {"Advanced Filters opens", [] {}, [&] { return form()->advancedFiltersGroup()->headerButton(); },
         [&] { return form()->advancedFiltersGroup()->isExpanded(); }},
        {"Picked", [] {}, [&] { return form()->pickedToggle(); }, [&] { return draft.draftFilters().onlyPicked; },
         QPoint(8, form()->pickedToggle()->height() / 2)},
        {"Rejected", [] {}, [&] { return form()->rejectedToggle(); },
         [&] { return draft.draftFilters().onlyRejected; }, QPoint(8, form()->rejectedToggle()->height() / 2)},
        {"File Info closes", [] {}, [&] { return form()->fileInfoGroup()->headerButton(); },
         [&] { return !form()->fileInfoGroup()->isExpanded(); }},
        {"Apply applies the draft", [&] { type(form()->fieldLabelled(QStringLiteral("File name")), QStringLiteral("IMG")); },
         [&] { return form()->applyButton(); },
         [&] { return assets.searchFilters().fileName == QStringLiteral("IMG") && assets.searchFilters().onlyPicked; }},
        {"Save keeps the draft as a preset", [&] { type(form()->savedFilterNameField(), QStringLiteral("Mine")); },
         [&] { return form()->saveButton(); },
         [&] { return app.settings().savedFilters.size() == 1 && app.settings().savedFilters[0].name == QStringLiteral("Mine"); }},
        {"Reset empties the draft", [] {}, [&] { return form()->resetButton(); },
         [&] { return draft.draftFilters() == LibraryFilters{} && draft.savedFilterName().isEmpty(); }},
        {"a saved filter's Apply", [&] { app.setSavedFilters({saved}); }, [&] { return savedRows().at(0)->applyButton(); },
         [&] { return assets.searchQuery() == QStringLiteral("alps") && assets.searchFilters().lens == QStringLiteral("35mm"); }},
        {"a saved filter's Edit", [] {}, [&] { return savedRows().at(0)->editButton(); },
         [&] { return draft.editingSavedFilterID() == saved.id; }},
        {"a saved filter's Delete", [] {}, [&] { return savedRows().at(0)->deleteButton(); },
         [&] { return app.settings().savedFilters.isEmpty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Rows and chips are built anew as the stores publish.
        QAbstractButton* button = nullptr;
        // Polls until the button exists and is visible and enabled. A missing button fails only
        // that case, and the loop moves on.
        if (!test::waitUntil([&] {
                button = c.button();
                return button != nullptr && button->isVisible() && button->isEnabled();
            })) {
            ADD_FAILURE() << "no button to click";
            continue;
        }
        // Presses, holds and releases at the case's point, or at the button's centre when none is
        // given.
        test::heldClick(button, c.at.value_or(button->rect().center()));
        // The result is polled because actions reach the checked state through the stores.
        EXPECT_TRUE(test::waitUntil(c.done));
        // Whatever was clicked or typed in, the screen has the keys again.
        EXPECT_TRUE(test::waitUntil([&] { return keys->hasFocus(); }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    }
}

// A click gives no button of the panes the keyboard (the first case shows the keys stay with the
// screen), but Tab reaches every one on screen, and the one reached keeps the keys: it acts on
// Space and Return and gives the keys back to the screen on Escape.
TEST_F(ReviewPaneHeldClickTest, TabReachesEveryButtonOfThePanesWhichKeepsTheKeysUntilEscape) {
    // One saved preset and an expanded Advanced Filters group make sure their rows and buttons
    // exist before the buttons are collected.
    app.setSavedFilters({LibraryFilterPreset{makeUuid(), QStringLiteral("One"), QString(), {}}});
    form()->advancedFiltersGroup()->setExpanded(true);
    QCoreApplication::processEvents();
    const QList<QAbstractButton*> buttons = paneButtons();
    // A floor of 20 makes a collection that finds too few buttons fail here.
    ASSERT_GE(buttons.size(), 20);
    QSet<QAbstractButton*> onScreen;
    for (QAbstractButton* button : buttons) {
        // Every button, shown or hidden, must take focus only by Tab, so a mouse click never moves
        // the keys off the screen.
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus) << button->metaObject()->className() << " " << button->text().toStdString();
        if (button->isVisible() && button->isEnabled()) {
            onScreen.insert(button);
        }
    }

    QSet<QAbstractButton*> reached;
    // Presses Tab up to 300 times from whatever has focus and records each on-screen button it
    // reaches. The cap ends the loop if some button is never reached.
    for (int step = 0; step < 300 && reached.size() < onScreen.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // A hand-back of the keys would run now.
        QCoreApplication::processEvents();
        // qobject_cast gives null for a widget that is not a button, and the set never contains
        // null.
        if (auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget()); onScreen.contains(button)) {
            reached.insert(button);
        }
    }
    EXPECT_EQ(reached.size(), onScreen.size());

    QPushButton* import = sidebar->importButton();
    import->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(import->hasFocus());
    // Space and Return each click the focused button, so the chooser should have been asked twice
    // in all.
    QTest::keyClick(import, Qt::Key_Space);
    QTest::keyClick(import, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(foldersAsked, 2);
    // The button keeps focus after acting; only Escape hands the keys back to the catcher.
    EXPECT_TRUE(import->hasFocus());
    QTest::keyClick(import, Qt::Key_Escape);
    EXPECT_TRUE(test::waitUntil([&] { return keys->hasFocus(); }));
}

} // namespace
} // namespace tavrin
