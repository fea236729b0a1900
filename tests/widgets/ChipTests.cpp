/*
 * Tests the kit's small widgets. These are AI tag chips and tag chips (score colours, remove
 * buttons, deleting themselves from their own callback), the plain-text helpers and every label
 * that must show markup literally, SectionCard's content handling, and EmptyStateView's image and
 * text wrapping. Each test builds its widgets directly, shows them where clicks, grabs or layout
 * need it, and reads colours, visibility and geometry through the widgets' accessors.
 */
#include "widgets/AIAnalysisTagChip.h"
#include "widgets/EmptyStateView.h"
#include "widgets/PlainText.h"
#include "widgets/SectionCard.h"
#include "widgets/SharedColors.h"
#include "widgets/TagChip.h"

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace tavrin {
namespace {

TEST(AIAnalysisTagChip, ScoreColours) {
    // The cases bracket the thresholds: 0.5 and above is green, 0.3 to 0.49 is orange, and below
    // that is red. NaN, which compares as neither, is red too.
    const struct {
        double score;
        QColor color;
    } cases[] = {
        {0.5, SharedColors::green()},   {0.9, SharedColors::green()}, {0.49, SharedColors::orange()},
        {0.3, SharedColors::orange()},  {0.29, SharedColors::red()},  {0, SharedColors::red()},
        {std::numeric_limits<double>::quiet_NaN(), SharedColors::red()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AIAnalysisTagChip::scoreColor(c.score), c.color) << c.score;
    }
    // At 0.49 the chip takes orange, and its fill and border are orange at 0.18 and 0.55 opacity.
    AIAnalysisTagChip chip(AIAnalysisTag{"sky", 0.49});
    EXPECT_EQ(chip.foregroundColor(), SharedColors::orange());
    EXPECT_EQ(chip.fillColor(), SharedColors::withOpacity(SharedColors::orange(), 0.18));
    EXPECT_EQ(chip.borderColor(), SharedColors::withOpacity(SharedColors::orange(), 0.55));
}

TEST(AIAnalysisTagChip, RemoveButtonOnlyWithACallback) {
    // Without a callback the remove button is hidden. With one it is shown, and a click calls the
    // callback exactly once.
    AIAnalysisTagChip bare(AIAnalysisTag{"sky", 0.8});
    EXPECT_TRUE(bare.removeButton()->isHidden());

    int removals = 0;
    AIAnalysisTagChip removable(AIAnalysisTag{"sky", 0.8}, [&] { ++removals; });
    removable.show();
    EXPECT_FALSE(removable.removeButton()->isHidden());
    QTest::mouseClick(removable.removeButton(), Qt::LeftButton);
    EXPECT_EQ(removals, 1);
}

TEST(TagChip, DeletableWithoutCallbackShowsAButtonThatDoesNothing) {
    // With true as the third constructor argument, the button shows even without a callback. A
    // click then leaves the chip as it was.
    TagChip chip("portrait", false, true);
    chip.show();
    ASSERT_FALSE(chip.removeButton()->isHidden());
    QTest::mouseClick(chip.removeButton(), Qt::LeftButton);
    EXPECT_EQ(chip.labelText(), "portrait");

    TagChip plain("portrait");
    EXPECT_TRUE(plain.removeButton()->isHidden());
    EXPECT_EQ(plain.foregroundColor(), SharedColors::secondaryText());
    // Selection turns the text white and makes the fill the accent colour at 0.22 opacity.
    plain.setSelected(true);
    EXPECT_EQ(plain.foregroundColor(), QColor(Qt::white));
    EXPECT_EQ(plain.fillColor(), SharedColors::withOpacity(SharedColors::accent(), 0.22));
}

TEST(TagChip, RemovingItselfFromTheCallbackIsSafe) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // QPointer becomes null when the chip is deleted inside its own click handler. The test passes
    // if the click returns and the pointer reads null.
    QPointer<TagChip> chip = new TagChip("gone", false, true);
    chip->setOnDelete([&] { delete chip.data(); });
    layout->addWidget(chip);
    host.show();
    QTest::mouseClick(chip->removeButton(), Qt::LeftButton);
    EXPECT_TRUE(chip.isNull());
}

// Markup from a file, a user or a server shows literally wherever the kit shows text.
TEST(PlainText, MarkupShowsLiterally) {
    const QString markup = "<b>bold</b> & <a href='x'>link</a>";
    QLabel* label = makePlainLabel(markup);
    // unique_ptr owns the returned label, so it is deleted when the test ends.
    std::unique_ptr<QLabel> owner(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    QLabel rendered("<b>bold</b> & <a href='x'>link</a>");
    rendered.setTextFormat(Qt::RichText);
    EXPECT_GT(label->sizeHint().width(), rendered.sizeHint().width()); // the tags take room as text

    // Each widget below takes the same markup, and every label it shows must keep plain format and
    // the exact text.
    TagChip chip(markup);
    AIAnalysisTagChip aiChip(AIAnalysisTag{markup, 0.7});
    SectionCard card(markup);
    EmptyStateView empty(markup, markup, Icon::photo);
    for (QLabel* shown : {chip.label(), aiChip.label(), card.titleLabel(), empty.titleLabel(), empty.messageLabel()}) {
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
        EXPECT_EQ(shown->text(), markup);
    }

    EXPECT_EQ(plainToolTip("Used by profile Summer."), "Used by profile Summer.");
    // A tooltip without markup characters comes back unchanged. One with them is escaped and
    // wrapped in <qt> so the tags show as text. A lone & is doubled so it is not taken as a
    // mnemonic.
    EXPECT_EQ(plainToolTip("Used by profile <b>x</b>."), "<qt>Used by profile &lt;b&gt;x&lt;/b&gt;.</qt>");
    EXPECT_EQ(escapeMnemonics("Tom & Jerry"), "Tom && Jerry");
}

TEST(SectionCard, KeepsItsTitleWithoutContentAndReplacesContent) {
    SectionCard card("Pairing");
    card.show();
    EXPECT_EQ(card.content(), nullptr);
    // Even without content, the card's height must be at least its title plus 2 × 14 pixels.
    EXPECT_GE(card.sizeHint().height(), card.titleLabel()->sizeHint().height() + 2 * 14);
    EXPECT_FALSE(card.grab().isNull());

    card.contentLayout()->addWidget(new QLabel("first"));
    QPointer<QWidget> first = card.content();
    ASSERT_FALSE(first.isNull());
    // setContent deletes the previous content, and the QPointer shows this by reading null.
    card.setContent(new QLabel("second"));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(card.contentLayout(), nullptr); // the given content has no vertical layout
}

TEST(EmptyStateView, WithoutSymbolShowsNoImage) {
    EmptyStateView known("Nothing selected", "Select an asset.", Icon::sidebarRight);
    EXPECT_FALSE(known.imageLabel()->isHidden());
    // std::nullopt for the icon hides the image label.
    EmptyStateView none("Nothing selected", "Select an asset.", std::nullopt);
    EXPECT_TRUE(none.imageLabel()->isHidden());
}

// Every text of an empty state shows whole, however wide the pane: all its lines, each inside
// the view, centred.
TEST(EmptyStateView, EveryTextShowsWholeAtEveryPaneWidth) {
    const QStringList messages{
        "Import photos to scan them or wait for the catalog seed data to load.",
        "Choose a photo in Grid mode or open a folder to begin reviewing.",
        "Select an asset to inspect file details, metadata, and tags.",
        "Short.",
    };
    const QList<int> widths{240, 280, 340, 341, 380, 480, 640, 900, 1400};
    for (const QString& message : messages) {
        for (const int width : widths) {
            EmptyStateView view("No asset selected", message, Icon::film);
            view.resize(width, 700);
            view.show();
            // processEvents lets the layout place and size the labels before they are measured.
            QCoreApplication::processEvents();
            for (QLabel* label : {view.titleLabel(), view.messageLabel()}) {
                // The text is wrapped at the label's own width with a 100000-pixel height, so only
                // the width limits it. The resulting rectangle must fit the label on both axes,
                // the label must lie inside the view, and its centre must be within 1 pixel of the
                // view's centre.
                const QRect needed = label->fontMetrics().boundingRect(
                    QRect(0, 0, label->width(), 100000), Qt::TextWordWrap | Qt::AlignHCenter, label->text());
                EXPECT_LE(needed.width(), label->width()) << width << " " << label->text().toStdString();
                EXPECT_LE(needed.height(), label->height()) << width << " " << label->text().toStdString();
                const QRect shown(label->mapTo(&view, QPoint(0, 0)), label->size());
                EXPECT_TRUE(view.rect().contains(shown)) << width << " " << label->text().toStdString();
                EXPECT_NEAR(shown.center().x(), view.rect().center().x(), 1) << width;
            }
        }
    }
}

} // namespace
} // namespace tavrin
