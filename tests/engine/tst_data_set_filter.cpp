#include "DataSetFixture.h"

using namespace enginetest;

namespace {

using DataSetFilter = DataSetFixture;

struct FilterCase {
    const char *expression;
    std::vector<std::string> surnames;
};

class FilterResult : public DataSetFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterResult, PassesTheMatchingRecordsInOrder)
{
    open();
    ds.setFiltered(true);
    ds.setFilter(GetParam().expression);
    EXPECT_EQ(surnames(), GetParam().surnames);
    EXPECT_EQ(ds.recordCount(), static_cast<int>(GetParam().surnames.size()));
    EXPECT_EQ(ds.filter(), GetParam().expression);
}

INSTANTIATE_TEST_SUITE_P(
    Language, FilterResult,
    ::testing::Values(
        FilterCase{"", {"ИВАНОВ", "ИВАНЕНКО", "ПЕТРОВ", "О'КОННОР", "ИВ*", "иванов"}},
        FilterCase{"Nsa_famili = 'ИВ*'", {"ИВАНОВ", "ИВАНЕНКО", "ИВ*"}},
        // Case-sensitive: upper case does not find the lower-case record.
        FilterCase{"Nsa_famili = 'ИВАНОВ*'", {"ИВАНОВ"}},
        FilterCase{"Nsa_famili = 'иван*'", {"иванов"}},
        // Field names in any letter case.
        FilterCase{"NSA_FAMILI = 'П*'", {"ПЕТРОВ"}},
        // The apostrophe doubled in the expression stands for one.
        FilterCase{"Nsa_famili = 'О''К*'", {"О'КОННОР"}},
        // An asterisk typed by the user matches only an asterisk.
        FilterCase{"Nsa_famili = 'ИВ**'", {"ИВ*"}},
        FilterCase{"Nsa_prim = '**'", {"О'КОННОР", "ИВ*"}},
        // A one-character constant compares whole: '*' is no wildcard.
        FilterCase{"Nsa_prim = '*'", {"ИВ*"}},
        FilterCase{"Nsa_home = '1*'", {"ИВАНОВ", "О'КОННОР", "ИВ*"}},
        FilterCase{"Nsa_home = '1'", {"О'КОННОР"}},
        // A value shorter than the prefix never passes.
        FilterCase{"Nsa_famili = 'ИВАНОВСКИЙ*'", {}},
        // Blanks are ordinary characters.
        FilterCase{"Nsa_famili = ' *'", {}},
        // And: every condition must hold; their order does not matter.
        FilterCase{"Nsa_famili = 'ИВ*' And Nsa_street = 'МИРА*'", {"ИВАНЕНКО", "ИВ*"}},
        FilterCase{"Nsa_famili = 'ИВ*' And Nsa_room = '7*' And Nsa_home = '12*'", {"ИВ*"}},
        FilterCase{"Nsa_home = '12*' And Nsa_room = '7*' And Nsa_famili = 'ИВ*'", {"ИВ*"}},
        FilterCase{"Nsa_famili = 'И*' And Nsa_initsi = 'И.*' And Nsa_street = 'Л*' And Nsa_room = '5*' And "
                   "Nsa_home = '1*' And Nsa_tele = '23*' And Nsa_prim = ''",
                   {"ИВАНОВ"}}));

TEST_F(DataSetFilter, WhileClosedSettingsAreOnlyStored)
{
    ds.setFiltered(true);
    ds.setFilter("Nsa_nothing = 'x*'");
    EXPECT_TRUE(ds.filtered());
    EXPECT_EQ(ds.filter(), "Nsa_nothing = 'x*'");
    EXPECT_EQ(errorOf([&] { ds.recordCount(); }), "Table1: Cannot perform this operation on a closed dataset");
}

TEST_F(DataSetFilter, WhileOffTheTextIsOnlyStoredAndSwitchingOnAppliesIt)
{
    open();
    ds.setFilter("Nsa_famili = 'П*'");
    EXPECT_EQ(ds.recordCount(), 6);
    ds.next();
    ds.setFiltered(true);
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ПЕТРОВ"}));
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_TRUE(ds.bof());
}

TEST_F(DataSetFilter, SwitchingOnAgainMakesTheFirstRecordCurrent)
{
    open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'ИВ*'");
    ds.next();
    ds.next();
    ASSERT_EQ(ds.currentRow(), 2);
    ds.setFiltered(true);
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_TRUE(ds.bof());
    ds.next();
    ds.setFilter("Nsa_famili = 'ИВ*'"); // the same text: nothing happens
    EXPECT_EQ(ds.currentRow(), 1);
}

// Moves inside the view leave a posted record where it is shown; taking the
// search result again (a search, the start of a report's walk) evaluates the
// filter in force anew, so posted records that no longer pass leave it.
struct Reevaluation {
    const char *name;
    void (*takeTheResultAgain)(engine::DataSet &);
};

void PrintTo(const Reevaluation &r, std::ostream *os)
{
    *os << r.name;
}

class PostedRecords : public DataSetFixture, public ::testing::WithParamInterface<Reevaluation> {};

TEST_P(PostedRecords, ThatNoLongerPassLeaveWhenTheResultIsTakenAgain)
{
    open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'ИВ*'");
    ds.setFieldText(0, "ЯКОВЛЕВ"); // no longer passes
    ds.next();
    ds.setFieldText(0, "ИВАНЕНКОВ"); // still passes
    ds.next();
    ds.append();
    ds.setFieldText(0, "ПАВЛОВ"); // a new record that does not pass
    ds.prior();
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ЯКОВЛЕВ", "ИВАНЕНКОВ", "ИВ*", "ПАВЛОВ"}));
    EXPECT_EQ(ds.currentRow(), 2);

    GetParam().takeTheResultAgain(ds);
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНЕНКОВ", "ИВ*"}));
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.currentRow(), 0);
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.filter(), "Nsa_famili = 'ИВ*'");

    // Nothing was lost: every posted record is in the data.
    ds.setFiltered(false);
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ЯКОВЛЕВ", "ИВАНЕНКОВ", "ПЕТРОВ", "О'КОННОР", "ИВ*",
                                                    "иванов", "ПАВЛОВ"}));
}

INSTANTIATE_TEST_SUITE_P(
    Search, PostedRecords,
    ::testing::Values(Reevaluation{"switchingOnAgain", [](engine::DataSet &d) { d.setFiltered(true); }},
                      Reevaluation{"first", [](engine::DataSet &d) { d.first(); }},
                      Reevaluation{"pendingEditEndedBySwitchingOn",
                                   [](engine::DataSet &d) {
                                       d.setFieldText(1, "Х"); // a pending edit on the current record
                                       d.setFiltered(true);
                                   }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(DataSetFilter, SwitchingOffShowsEveryRecordAndOffAgainDoesNothing)
{
    open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'П*'");
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 6);
    EXPECT_EQ(ds.filter(), "Nsa_famili = 'П*'");
    ds.next();
    ds.setFiltered(false);
    EXPECT_EQ(ds.currentRow(), 1);
    ds.setFiltered(true);
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ПЕТРОВ"}));
}

TEST_F(DataSetFilter, UnknownFieldFailsAndKeepsTheFilterInForce)
{
    open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'ИВ*'");
    ds.next();
    EXPECT_EQ(errorOf([&] { ds.setFilter("Nsa_famili = 'П*' And Nsa_extra = 'А*'"); }),
              "Table1: Field 'Nsa_extra' not found");
    EXPECT_EQ(ds.filter(), "Nsa_famili = 'ИВ*'");
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНОВ", "ИВАНЕНКО", "ИВ*"}));
    EXPECT_EQ(ds.currentRow(), 1);
    // The same text fails again.
    EXPECT_EQ(errorOf([&] { ds.setFilter("Nsa_famili = 'П*' And Nsa_extra = 'А*'"); }),
              "Table1: Field 'Nsa_extra' not found");
}

TEST_F(DataSetFilter, MalformedExpressionFailsAndChangesNothing)
{
    open();
    ds.setFiltered(true);
    ds.setFilter("Nsa_famili = 'П*'");
    ds.setFieldText(0, "ПАВЛОВ");
    const std::string message = errorOf([&] { ds.setFilter("Nsa_famili = 'П"); });
    EXPECT_TRUE(message.starts_with("Table1: Malformed filter expression: ")) << message;
    EXPECT_EQ(ds.filter(), "Nsa_famili = 'П*'");
    EXPECT_EQ(ds.state(), engine::DataSetState::Edit) << "the pending edit is untouched";
    EXPECT_EQ(ds.recordCount(), 1);
}

TEST_F(DataSetFilter, SwitchingOnWithABadTextFailsAndStaysOff)
{
    open();
    ds.setFilter("Nsa_x = 'А*'");
    EXPECT_EQ(errorOf([&] { ds.setFiltered(true); }), "Table1: Field 'Nsa_x' not found");
    EXPECT_FALSE(ds.filtered());
    EXPECT_EQ(ds.recordCount(), 6);
}

TEST_F(DataSetFilter, FilterStoredBeforeOpeningIsAppliedAtOpening)
{
    ds.setFiltered(true);
    ds.setFilter("Nsa_street = 'МИРА*'");
    open();
    EXPECT_EQ(surnames(), (std::vector<std::string>{"ИВАНЕНКО", "ИВ*"}));
}

} // namespace
