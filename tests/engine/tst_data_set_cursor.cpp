/*
 * Tests the data set's cursor: how next, prior, first, last, locate and moveToRow move the current
 * row and set the bof and eof flags. Each test opens a fresh data set, either on small lists of
 * surnames or on the six sample records, then checks currentRow, the current surname and both
 * flags after each move. A step raises the flag of its direction only when it tries to go past the
 * end, while first and last raise theirs at once. locate and moveToRow clear both flags and work
 * only within the current search result.
 */
#include "DataSetFixture.h"

using namespace enginetest;

namespace {

using DataSetCursor = DataSetFixture;

TEST_F(DataSetCursor, NextAndPriorSetTheFlagOfTheirDirectionOnlyPastTheEnd)
{
    // Opening makes the first record current with bof already raised, so the first next lands on
    // the second record.
    open({{"А"}, {"Б"}, {"В"}});
    ASSERT_TRUE(ds.bof());
    ds.next();
    EXPECT_EQ(currentSurname(), "Б");
    EXPECT_FALSE(ds.bof());
    EXPECT_FALSE(ds.eof());
    ds.next();
    EXPECT_EQ(currentSurname(), "В");
    EXPECT_FALSE(ds.eof()) << "reaching the last record by a move does not set the flag";
    // A further next from the last record stays on it, and only this failed step raises eof.
    ds.next();
    EXPECT_EQ(currentSurname(), "В");
    EXPECT_TRUE(ds.eof());
    EXPECT_FALSE(ds.bof());
    ds.prior();
    EXPECT_EQ(currentSurname(), "Б");
    EXPECT_FALSE(ds.eof());
    ds.prior();
    EXPECT_EQ(currentSurname(), "А");
    EXPECT_FALSE(ds.bof());
    ds.prior();
    EXPECT_EQ(currentSurname(), "А");
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
}

TEST_F(DataSetCursor, FirstAndLastSetTheirFlag)
{
    open({{"А"}, {"Б"}, {"В"}});
    ds.last();
    EXPECT_EQ(currentSurname(), "В");
    EXPECT_TRUE(ds.eof());
    EXPECT_FALSE(ds.bof());
    ds.first();
    EXPECT_EQ(currentSurname(), "А");
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
}

TEST_F(DataSetCursor, SingleRecordDownSetsEofAndStays)
{
    open({{"А"}});
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
    ds.next();
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_TRUE(ds.eof());
}

TEST_F(DataSetCursor, EmptySearchResultSetsBothFlagsAndMovesKeepThem)
{
    open();
    ds.setFiltered(true);
    // No sample surname starts with this prefix, so the result is empty, both flags stay raised
    // and currentRow is -1.
    ds.setFilter("Nsa_famili = 'НИКТО*'");
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    ds.next();
    ds.prior();
    EXPECT_TRUE(ds.bof());
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.currentRow(), -1);
}

TEST_F(DataSetCursor, LocateFindsTheFirstMatchOfTheSearchResultAndClearsFlags)
{
    open();
    ds.last();
    ASSERT_TRUE(ds.eof());
    EXPECT_TRUE(ds.locate("nsa_famili", "ИВАН"));
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_FALSE(ds.bof());
    EXPECT_FALSE(ds.eof());
    // The longer prefix skips ИВАНОВ at row 0 and stops at ИВАНЕНКО at row 1, because locate
    // compares the start of each value.
    EXPECT_TRUE(ds.locate("Nsa_famili", "ИВАНЕ"));
    EXPECT_EQ(ds.currentRow(), 1);
    // Every character is literal: the asterisk and the apostrophe included.
    EXPECT_TRUE(ds.locate("Nsa_famili", "ИВ*"));
    EXPECT_EQ(currentSurname(), "ИВ*");
    EXPECT_TRUE(ds.locate("Nsa_famili", "О'"));
    EXPECT_EQ(currentSurname(), "О'КОННОР");
    // Case-sensitive: the lower-case record is not found by upper case.
    EXPECT_TRUE(ds.locate("Nsa_famili", "и"));
    EXPECT_EQ(currentSurname(), "иванов");
}

TEST_F(DataSetCursor, LocateThatFindsNothingMovesNothing)
{
    open();
    ds.next();
    ds.next();
    ds.next();
    ASSERT_FALSE(ds.eof());
    EXPECT_FALSE(ds.locate("Nsa_famili", "ЯЯЯ"));
    // Three steps from row 0 put the cursor on О'КОННОР at row 3, and a failed locate leaves it
    // there.
    EXPECT_EQ(ds.currentRow(), 3);
    EXPECT_FALSE(ds.locate("Nsa_famili", "ИВАНОВА")); // longer than every value
    EXPECT_EQ(ds.currentRow(), 3);
}

TEST_F(DataSetCursor, LocateSeesOnlyTheSearchResult)
{
    open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_street = 'МИРА*'");
    ASSERT_EQ(surnames(), (std::vector<std::string>{"ИВАНЕНКО", "ИВ*"}));
    EXPECT_FALSE(ds.locate("Nsa_famili", "ИВАНОВ"));
    EXPECT_TRUE(ds.locate("Nsa_famili", "ИВ*"));
    EXPECT_EQ(ds.currentRow(), 1);
    EXPECT_EQ(errorOf([&] { ds.locate("Nsa_nothing", "А"); }), "Table1: Field 'Nsa_nothing' not found");
}

TEST_F(DataSetCursor, MoveToRowClearsFlagsAndIgnoresTheCurrentRow)
{
    open();
    int moves = 0;
    const engine::Subscription counting =
        ds.subscribe([&](const engine::DataSetEvent &e) { moves += e.kind == engine::DataSetEvent::Kind::CurrentChanged; });
    // Row 0 is already current, so no CurrentChanged is counted and bof stays raised from opening.
    ds.moveToRow(0);
    EXPECT_EQ(moves, 0);
    EXPECT_TRUE(ds.bof());
    ds.moveToRow(5);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(ds.currentRow(), 5);
    EXPECT_FALSE(ds.bof());
    EXPECT_FALSE(ds.eof());
}

} // namespace
