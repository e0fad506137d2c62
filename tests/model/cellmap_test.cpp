/*
 * Checks CellMap, an ordered map whose qint64 key is a row times kRowStride plus a column.
 * storageBlocks shows one storage block per row in use. The first test drives a CellMap and a
 * std::map through the same random erase, emplace_hint and insert_or_assign calls, then compares
 * iteration both ways, bounds, lookups and equality. The second compares block addresses to show
 * three things: a copy shares every row until one side writes to it, reading through a non-const
 * map copies nothing, and emptying a row frees its block.
 */
#include "model/cellmap.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace quillon {
namespace {

constexpr qint64 kRow = CellMap<int>::kRowStride;

// The block addresses go into a set so that two maps can be compared by the blocks they share.
std::set<const void*> blocksOf(const CellMap<QString>& cells) {
    const std::vector<const void*> blocks = cells.storageBlocks();
    return {blocks.begin(), blocks.end()};
}

// Every answer of the map against std::map's for the same records, keys spread over rows,
// negative ones included.
TEST(CellMap, ReadsAsTheStdMapOfItsRecords) {
    std::mt19937 random(7);
    std::map<qint64, int> expected;
    CellMap<int> cells;
    for (int i = 0; i < 600; ++i) {
        // Keys fall in rows -3 to 5 and columns 0 to 39, 360 keys for 600 draws. Keys therefore
        // repeat, and each call meets both present and absent keys.
        const qint64 key = qint64(random() % 9) * kRow - 3 * kRow + qint64(random() % 40);
        const int value = int(random() % 1000);
        if (random() % 5 == 0) {
            EXPECT_EQ(cells.erase(key), expected.erase(key)) << key;
        } else if (random() % 3 == 0) {
            // Inserts only where there is no record, as std::map's.
            const bool inserted = expected.emplace(key, value).second;
            const std::size_t before = cells.size();
            // When the key is present, emplace_hint returns the existing record, so its value must
            // be the one std::map kept.
            EXPECT_EQ(cells.emplace_hint(cells.end(), key, value)->second, expected.at(key));
            EXPECT_EQ(cells.size() - before, inserted ? 1u : 0u) << key;
        } else {
            // insert_or_assign answers true only when the key was new.
            EXPECT_EQ(cells.insert_or_assign(key, value), !expected.count(key)) << key;
            expected[key] = value;
        }
    }
    ASSERT_EQ(cells.size(), expected.size());
    const auto same = [](const auto& a, const auto& b) {
        return a.first == b.first && a.second == b.second;
    };
    EXPECT_TRUE(std::equal(cells.begin(), cells.end(), expected.begin(), expected.end(), same));
    EXPECT_TRUE(std::equal(cells.rbegin(), cells.rend(), expected.rbegin(), expected.rend(), same));
    // Probes run from a row below the lowest used row to one above the highest, so bounds are also
    // tried on empty rows and past either end.
    for (qint64 key = -4 * kRow; key < 7 * kRow; key += kRow / 4 - 3) {
        for (const qint64 probe : {key, key + 1, key + 39}) {
            SCOPED_TRACE(probe);
            const auto lower = expected.lower_bound(probe);
            const auto upper = expected.upper_bound(probe);
            EXPECT_EQ(std::distance(cells.begin(), cells.lower_bound(probe)),
                      std::distance(expected.begin(), lower));
            EXPECT_EQ(std::distance(cells.begin(), cells.upper_bound(probe)),
                      std::distance(expected.begin(), upper));
            EXPECT_EQ(cells.contains(probe), expected.count(probe) == 1);
        }
    }
    // A CellMap built from a std::map must equal the one built by the calls above.
    EXPECT_EQ(CellMap<int>(std::map<qint64, int>(expected)), cells);
    // Row 99 holds no record.
    EXPECT_THROW(cells.at(99 * kRow), std::out_of_range);
}

TEST(CellMap, ACopySharesEveryRowUntilOneOfThemWrites) {
    CellMap<QString> live;
    for (qint64 row = 0; row < 50; ++row) {
        for (qint64 column = 0; column < 30; ++column) {
            // The map holds 50 rows of 30 cells, 1500 records in all.
            live[row * kRow + column] = QStringLiteral("p%1").arg(column);
        }
    }
    const CellMap<QString> snapshot = live;
    EXPECT_EQ(blocksOf(snapshot), blocksOf(live));
    EXPECT_EQ(blocksOf(live).size(), 50u);

    // A swap of two tiles in two rows: those two rows, and only they, are the live map's own.
    const QString first = live.at(3 * kRow + 4);
    live.insert_or_assign(3 * kRow + 4, live.at(40 * kRow + 7));
    live[40 * kRow + 7] = first;
    const std::set<const void*> liveBlocks = blocksOf(live);
    const std::set<const void*> snapshotBlocks = blocksOf(snapshot);
    std::set<const void*> shared;
    std::set_intersection(liveBlocks.begin(), liveBlocks.end(), snapshotBlocks.begin(),
                          snapshotBlocks.end(), std::inserter(shared, shared.end()));
    // That leaves the 50 blocks minus the two rows written.
    EXPECT_EQ(shared.size(), 48u);
    EXPECT_EQ(snapshot.at(3 * kRow + 4), QStringLiteral("p4"));
    EXPECT_EQ(live.at(3 * kRow + 4), QStringLiteral("p7"));
    EXPECT_NE(live, snapshot);

    // Reading through a writable map copies nothing.
    CellMap<QString>& writable = live;
    const auto before = blocksOf(writable);
    EXPECT_NE(writable.find(10 * kRow + 1), writable.end());
    for ([[maybe_unused]] const auto& cell : writable) {
    }
    // Had find or the loop copied a shared row, its block address would have changed.
    EXPECT_EQ(blocksOf(writable), before);

    // A row emptied goes; clearing drops every row and leaves the copy whole.
    for (qint64 column = 0; column < 30; ++column) live.erase(5 * kRow + column);
    // Erasing all 30 cells of row 5 frees its block, leaving 49.
    EXPECT_EQ(live.storageBlocks().size(), 49u);
    // lower_bound passes over the emptied row to row 6, column 0.
    EXPECT_EQ(live.lower_bound(5 * kRow)->first, 6 * kRow);
    live.clear();
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(live.begin(), live.end());
    // The snapshot still holds all 50 rows of 30.
    EXPECT_EQ(snapshot.size(), 1500u);
}

}  // namespace
}  // namespace quillon
