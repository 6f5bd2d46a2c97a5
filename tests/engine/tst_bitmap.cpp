/*
 * Tests that Bitmap insert and erase shift later bits like a vector<bool>, and that a RecordView
 * stays in step with a RecordOrder when each edit of the order is reported to the view by row.
 */
#include "engine/Bitmap.h"
#include "engine/RecordOrder.h"
#include "engine/RecordView.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Copies every bit into a vector<bool>, so a whole Bitmap is compared with the model in one
// assertion and a mismatch prints both sequences.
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
        // Erasing is chosen only one step in three and never below five bits, so the bitmap grows
        // overall and eraseAt always has a bit to remove.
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
        // Comparing the whole sequence at every step ties a wrong shift to the step that caused
        // it.
        ASSERT_EQ(bitsOf(bits), model) << "step " << step;
    }
    std::size_t count = 0;
    for (const bool b : model)
        count += b;
    EXPECT_EQ(bits.count(), count);
}

TEST(RecordView, KeepsItsRowsInStepWithTheOrder)
{
    engine::RecordOrder order;
    order.reset(8);
    engine::RecordView view;
    view.show({1, 4, 6}, order, 8);
    order.insert(4, 8); // a new record before the one at 4, shown in row 1
    view.recordInserted(1, 8);
    EXPECT_EQ(view.size(), 4u);
    EXPECT_EQ(view.id(0), 1u);
    EXPECT_EQ(view.id(1), 8u);
    EXPECT_EQ(view.id(2), 4u);
    EXPECT_EQ(view.id(3), 6u);
    EXPECT_TRUE(view.contains(8));
    EXPECT_FALSE(view.contains(5));
    EXPECT_EQ(view.rowOf(6), 3);
    order.remove(1);
    // Row 0 showed id 1; once it is gone, rowOf(1) is -1 and id 6 moves up from row 3 to row 2.
    view.recordRemoved(0);
    EXPECT_EQ(view.id(0), 8u);
    EXPECT_EQ(view.rowOf(6), 2);
    EXPECT_EQ(view.rowOf(1), -1);
    order.replace(order.positionOf(4), 9);
    view.recordReplaced(1, 9);
    EXPECT_EQ(view.rowOf(9), 1);
    EXPECT_EQ(view.rowOf(4), -1);
}

} // namespace
