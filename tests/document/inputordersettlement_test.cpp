#include "document/inputordersettlement.h"

#include "document/pvregularfilewrappercontainer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using Container = PVRegularFileWrapperContainer;
using Range = std::pair<int, int>;

QImage pixels(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    return image;
}

std::vector<std::unique_ptr<Container>> containers(int count) {
    std::vector<std::unique_ptr<Container>> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(
            Container::withBytes(QByteArray::number(i), QStringLiteral("%1.jpg").arg(i)));
    }
    return made;
}

// Pictures handed in out of order settle in input order: each joins the library as it stands
// after the ones before it, and only pictures that accept takes count.
TEST(InputOrderSettlement, CountsTheLibraryInInputOrderWhateverOrderPicturesComeIn) {
    const auto copies = containers(6);
    InputOrderSettlement settlement(6, 3998, [&](int index, const Container& container) {
        EXPECT_EQ(&container, copies[size_t(index)].get());
        if (index == 4) throw std::runtime_error("refused by throwing");
        return index != 2;
    });
    const auto handIn = [&](int index, QImage source) {
        return settlement.handIn(index, copies[size_t(index)].get(), std::move(source));
    };

    EXPECT_EQ(handIn(5, pixels(5)), Range(5, 5));
    EXPECT_EQ(handIn(1, pixels(1)), Range(1, 1));
    // No picture: its copy does not decode.
    EXPECT_EQ(handIn(3, QImage()), Range(3, 3));
    EXPECT_EQ(handIn(0, pixels(7)), Range(0, 2));
    EXPECT_EQ(handIn(4, pixels(4)), Range(4, 4));
    EXPECT_EQ(handIn(2, pixels(2)), Range(2, 6));

    const std::vector<std::pair<int, qint64>> joined = {{0, 3998}, {1, 3999}, {5, 4000}};
    for (const auto& [index, count] : joined) {
        SCOPED_TRACE(index);
        std::optional<InputOrderSettlement::Joined> picture = settlement.take(index);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->container, copies[size_t(index)].get());
        EXPECT_EQ(picture->libraryCount, count);
        EXPECT_EQ(picture->source.width(), index == 0 ? 7 : index);
        EXPECT_FALSE(settlement.take(index));
    }
    for (const int refused : {2, 3, 4}) EXPECT_FALSE(settlement.take(refused)) << refused;
}

// Pictures that came before their turn hold their decoded pixels; past the limit, the next one
// waits for the pictures ahead of it instead of adding to them, and then settles itself.
TEST(InputOrderSettlement, APictureWaitsWhileThoseAheadOfTheirTurnHoldTooMuch) {
    const auto copies = containers(3);
    InputOrderSettlement settlement(3, 0, {}, 1024);
    EXPECT_EQ(settlement.handIn(1, copies[1].get(), pixels(64)), Range(1, 1));
    Range third;
    std::atomic<bool> handedIn{false};
    std::thread late([&] {
        third = settlement.handIn(2, copies[2].get(), pixels(64));
        handedIn = true;
    });
    while (settlement.waiting() < 1 && !handedIn) std::this_thread::yield();
    EXPECT_FALSE(handedIn);
    EXPECT_EQ(settlement.handIn(0, copies[0].get(), pixels(64)), Range(0, 2));
    late.join();
    EXPECT_EQ(third, Range(2, 3));
    EXPECT_EQ(settlement.waiting(), 0);
    for (int index = 0; index < 3; ++index) EXPECT_EQ(settlement.take(index)->libraryCount, index);
}

}  // namespace
}  // namespace quillon
