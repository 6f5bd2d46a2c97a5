#include "engine/Bitmap.h"
#include "engine/RecordView.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<bool> bitsOf(const engine::Bitmap &b)
{
    std::vector<bool> v(b.size());
    for (std::size_t i = 0; i < b.size(); ++i)
        v[i] = b.test(i);
    return v;
}

TEST(Bitmap, InsertAndEraseShiftTheBitsAfter)
{
    std::mt19937 rng(7);
    engine::Bitmap bits(0);
    std::vector<bool> model;
    for (int step = 0; step < 3000; ++step) {
        const bool grow = model.size() < 5 || rng() % 3 != 0;
        if (grow) {
            const std::size_t at = rng() % (model.size() + 1);
            const bool value = rng() % 2;
            bits.insertAt(at, value);
            model.insert(model.begin() + static_cast<long>(at), value);
        } else {
            const std::size_t at = rng() % model.size();
            bits.eraseAt(at);
            model.erase(model.begin() + static_cast<long>(at));
        }
        ASSERT_EQ(bitsOf(bits), model) << "step " << step;
    }
    std::size_t count = 0;
    for (const bool b : model)
        count += b;
    EXPECT_EQ(bits.count(), count);
}

TEST(RecordView, KeepsPositionsInStepWithTheStore)
{
    engine::RecordView view;
    view.show({1, 4, 6}, 8);
    view.recordInserted(1, 4); // a new record before the one at 4, shown in row 1
    EXPECT_EQ(view.size(), 4u);
    EXPECT_EQ(view.position(0), 1u);
    EXPECT_EQ(view.position(1), 4u);
    EXPECT_EQ(view.position(2), 5u);
    EXPECT_EQ(view.position(3), 7u);
    EXPECT_TRUE(view.contains(4));
    EXPECT_FALSE(view.contains(6));
    EXPECT_EQ(view.rowOf(7), 3);
    view.recordRemoved(0);
    EXPECT_EQ(view.position(0), 3u);
    EXPECT_EQ(view.rowOf(6), 2);
    EXPECT_EQ(view.rowOf(0), -1);
}

} // namespace
