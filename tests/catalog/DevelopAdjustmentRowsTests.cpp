#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

class DevelopAdjustmentRowsTest : public test::CatalogTest {
protected:
    void SetUp() override { openStore(); }

    // Stores a row behind the store's back, with the given crop columns.
    QUuid rowWithCrop(double x, double y, double width, double height, double amount) {
        const QUuid id = makeUuid();
        store->saveDevelopAdjustments(DevelopAdjustments(), id);
        SQLiteConnection db = rawConnection();
        executeSQL(QStringLiteral("UPDATE develop_adjustments SET crop_x = ?, crop_y = ?, crop_width = ?, "
                                  "crop_height = ?, crop_amount = ? WHERE asset_id = ?"),
                   db.handle(), [&](sqlite3_stmt* s) {
                       bindReal(x, s, 1);
                       bindReal(y, s, 2);
                       bindReal(width, s, 3);
                       bindReal(height, s, 4);
                       bindReal(amount, s, 5);
                       bindUUID(id, s, 6);
                   });
        return id;
    }
};

TEST_F(DevelopAdjustmentRowsTest, NeverEditedAssetHasNoAdjustments) {
    EXPECT_EQ(store->developAdjustments(makeUuid()), std::nullopt);
    EXPECT_NO_THROW(store->deleteDevelopAdjustments(makeUuid()));
}

TEST_F(DevelopAdjustmentRowsTest, SaveThenReadReturnsEveryValue) {
    // Distinct values everywhere, so that two columns swapped would show.
    DevelopAdjustments adjustments;
    int n = 1;
    for (const DevelopAdjustmentField field : kAllDevelopAdjustmentFields) {
        adjustments.setValue(field, n++ + 0.25);
    }
    adjustments.cropRect = DevelopCropRect{0.1, 0.2, 0.3, 0.4};
    const QUuid id = makeUuid();
    store->saveDevelopAdjustments(adjustments, id);
    EXPECT_EQ(store->developAdjustments(id), adjustments);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM develop_adjustments WHERE crop_amount = 0")), 1);

    // A second save replaces the row; a delete removes it.
    store->saveDevelopAdjustments(DevelopAdjustments(), id);
    EXPECT_EQ(store->developAdjustments(id), DevelopAdjustments());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM develop_adjustments")), 1);
    store->deleteDevelopAdjustments(id);
    EXPECT_EQ(store->developAdjustments(id), std::nullopt);
}

TEST_F(DevelopAdjustmentRowsTest, CropColumnsAreReadThroughTheLegacyRule) {
    const struct {
        double x, y, width, height, amount;
        DevelopCropRect expected;
    } cases[] = {
        {0, 0, 1, 1, 0.1, {0.1, 0.1, 0.8, 0.8}},
        {0, 0, 1, 1, 0.7, {0.49, 0.49, 0.02, 0.02}},
        {0.00005, 0, 1, 1, 0.1, {0.1, 0.1, 0.8, 0.8}},
        {0, 0, 1, 1, 0, {0, 0, 1, 1}},
        {0.00005, 0, 0.99995, 1, 0, {0, 0, 1, 1}},
        {0.2, 0.2, 0.5, 0.5, 0.1, {0.2, 0.2, 0.5, 0.5}},
        {0.3, 0.3, 0, 0.5, 0, {0.3, 0.3, 0.02, 0.5}},
        {0.9, 0, 0.5, 1, 0, {0.5, 0, 0.5, 1}},
    };
    for (const auto& c : cases) {
        const auto read = store->developAdjustments(rowWithCrop(c.x, c.y, c.width, c.height, c.amount));
        ASSERT_TRUE(read);
        EXPECT_NEAR(read->cropRect.x, c.expected.x, 1e-12) << c.x << " " << c.amount;
        EXPECT_NEAR(read->cropRect.y, c.expected.y, 1e-12);
        EXPECT_NEAR(read->cropRect.width, c.expected.width, 1e-12);
        EXPECT_NEAR(read->cropRect.height, c.expected.height, 1e-12);
    }
}

TEST_F(DevelopAdjustmentRowsTest, RowFromBeforeSharpenDetailReadsForty) {
    store.reset();
    exec(QStringLiteral("DROP TABLE develop_adjustments"));
    exec(QStringLiteral("CREATE TABLE develop_adjustments (asset_id TEXT PRIMARY KEY NOT NULL, "
                        "exposure_ev REAL NOT NULL DEFAULT 0, sharpening REAL NOT NULL DEFAULT 200)"));
    const QUuid id = makeUuid();
    exec(QStringLiteral("INSERT INTO develop_adjustments (asset_id, exposure_ev) VALUES ('%1', 0.5)").arg(uuidText(id)));
    openStore();
    const auto read = store->developAdjustments(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sharpenDetail, 40);
    EXPECT_EQ(read->exposureEV, 0.5);
    EXPECT_EQ(read->saturation, 1);
    EXPECT_EQ(read->cropRect, DevelopCropRect::full());
}

TEST_F(DevelopAdjustmentRowsTest, AFailedReadIsAnErrorNotNoAdjustments) {
    // A later save would otherwise overwrite the stored edit with defaults.
    const QUuid id = makeUuid();
    store->saveDevelopAdjustments(DevelopAdjustments(), id);
    exec(QStringLiteral("ALTER TABLE develop_adjustments RENAME TO moved_away"));
    EXPECT_THROW(store->developAdjustments(id), SQLiteError);
    EXPECT_THROW(store->saveDevelopAdjustments(DevelopAdjustments(), id), SQLiteError);
}

} // namespace
