/*
 * Checks how FilterExpression reads and writes filter text: field = 'constant' conditions joined
 * by And, a doubled apostrophe standing for one apostrophe, and a final asterisk marking a prefix
 * match. One table of cases is parsed and also printed and parsed back, so print and parse must
 * agree case by case. Another table fixes the exact printed text. Malformed input must throw
 * DataSetError with a message giving the position in characters.
 */
#include "engine/DataSetError.h"
#include "engine/FilterExpression.h"

#include <gtest/gtest.h>

using engine::DataSetError;
using engine::FilterExpression;

namespace {

struct Parsed {
    std::string expression;
    // Each tuple holds the field name, the constant with quoting and any prefix asterisk removed,
    // and whether it is a prefix match.
    std::vector<std::tuple<std::string, std::string, bool>> conditions; // field, text, prefix
};

class FilterParse : public ::testing::TestWithParam<Parsed> {};

TEST_P(FilterParse, GivesTheConditions)
{
    const Parsed &p = GetParam();
    const FilterExpression e = FilterExpression::parse(p.expression);
    // Conditions come back in the order they are written, and the sizes must match before
    // indexing.
    ASSERT_EQ(e.conditions().size(), p.conditions.size());
    for (std::size_t i = 0; i < p.conditions.size(); ++i) {
        EXPECT_EQ(e.conditions()[i].fieldName, std::get<0>(p.conditions[i]));
        EXPECT_EQ(e.conditions()[i].text, std::get<1>(p.conditions[i]));
        EXPECT_EQ(e.conditions()[i].prefix, std::get<2>(p.conditions[i]));
    }
}

// What print() writes parse() reads back unchanged.
TEST_P(FilterParse, PrintsBackWhatItParses)
{
    const Parsed &p = GetParam();
    // The conditions are built from the expected triples, not parsed, so this checks print on its
    // own: for example text "*" with prefix set must print as '**' to parse back the same.
    std::vector<engine::FilterCondition> conditions;
    for (const auto &[field, text, prefix] : p.conditions)
        conditions.push_back({.fieldName = field, .text = text, .prefix = prefix});
    const std::string printed = FilterExpression::print(conditions);
    const FilterExpression reread = FilterExpression::parse(printed);
    ASSERT_EQ(reread.conditions().size(), conditions.size()) << printed;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        EXPECT_EQ(reread.conditions()[i].fieldName, conditions[i].fieldName) << printed;
        EXPECT_EQ(reread.conditions()[i].text, conditions[i].text) << printed;
        EXPECT_EQ(reread.conditions()[i].prefix, conditions[i].prefix) << printed;
    }
}

// Every case feeds both tests above, so each expected triple must also survive a print and a
// reparse.
INSTANTIATE_TEST_SUITE_P(
    Expressions, FilterParse,
    ::testing::Values(
        Parsed{"", {}},
        Parsed{"   ", {}},
        Parsed{"Nsa_famili = 'ИВ*'", {{"Nsa_famili", "ИВ", true}}},
        Parsed{"Nsa_famili = 'ИВ'", {{"Nsa_famili", "ИВ", false}}},
        // Two apostrophes are one; the doubled one does not end the constant.
        Parsed{"Nsa_famili = 'О''К*'", {{"Nsa_famili", "О'К", true}}},
        Parsed{"Nsa_famili = ''''", {{"Nsa_famili", "'", false}}},
        // Only the final asterisk marks a prefix, only in two or more characters.
        Parsed{"Nsa_prim = '*'", {{"Nsa_prim", "*", false}}},
        Parsed{"Nsa_prim = '**'", {{"Nsa_prim", "*", true}}},
        Parsed{"Nsa_prim = 'А*Б*'", {{"Nsa_prim", "А*Б", true}}},
        Parsed{"Nsa_prim = '*А'", {{"Nsa_prim", "*А", false}}},
        Parsed{"Nsa_prim = 'Я'", {{"Nsa_prim", "Я", false}}},
        Parsed{"Nsa_prim = ''", {{"Nsa_prim", "", false}}},
        // Blanks inside a constant are kept; around tokens they don't matter.
        Parsed{"Nsa_famili='  *'", {{"Nsa_famili", "  ", true}}},
        Parsed{"Nsa_famili = 'А*' And Nsa_room = '1*' And Nsa_home = '2*'",
               {{"Nsa_famili", "А", true}, {"Nsa_room", "1", true}, {"Nsa_home", "2", true}}},
        Parsed{"a = 'x'  and  b = 'y'", {{"a", "x", false}, {"b", "y", false}}},
        // A constant that holds the joiner stays one constant.
        Parsed{"a = 'x'' And b = ''y*'", {{"a", "x' And b = 'y", true}}}));

struct Printed {
    std::vector<engine::FilterCondition> conditions;
    std::string text;
};

class FilterPrint : public ::testing::TestWithParam<Printed> {};

TEST_P(FilterPrint, WritesTheText)
{
    EXPECT_EQ(FilterExpression::print(GetParam().conditions), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, FilterPrint,
    ::testing::Values(
        Printed{{}, ""},
        Printed{{{.fieldName = "Nsa_famili", .text = "ИВ", .prefix = true}}, "Nsa_famili = 'ИВ*'"},
        Printed{{{.fieldName = "Nsa_famili", .text = "ИВ"}}, "Nsa_famili = 'ИВ'"},
        Printed{{{.fieldName = "Nsa_famili", .text = "О'К", .prefix = true}}, "Nsa_famili = 'О''К*'"},
        Printed{{{.fieldName = "Nsa_prim", .text = "''", .prefix = true}}, "Nsa_prim = '''''*'"},
        Printed{{{.fieldName = "Nsa_prim", .text = "*", .prefix = true}}, "Nsa_prim = '**'"},
        Printed{{{.fieldName = "Nsa_famili", .text = "А", .prefix = true},
                 {.fieldName = "Nsa_room", .text = "1", .prefix = true},
                 {.fieldName = "Nsa_home", .text = "2", .prefix = true}},
                "Nsa_famili = 'А*' And Nsa_room = '1*' And Nsa_home = '2*'"}));

class FilterMalformed : public ::testing::TestWithParam<std::string> {};

TEST_P(FilterMalformed, IsRejectedWithAClearMessage)
{
    // Only the message prefix and the presence of a position are checked here; the exact position
    // is checked in CountsCharactersNotBytes.
    try {
        FilterExpression::parse(GetParam());
        FAIL() << "accepted: " << GetParam();
    } catch (const DataSetError &e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Malformed filter expression: ")) << e.what();
        EXPECT_NE(std::string(e.what()).find("at character "), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Expressions, FilterMalformed,
                         ::testing::Values("Nsa_famili", "Nsa_famili =", "Nsa_famili = 'ИВ", "Nsa_famili = ИВ",
                                           "= 'x'", "Nsa_famili <> 'x'", "a = 'x' Or b = 'y'", "a = 'x' And",
                                           "a = 'x' b = 'y'", "a = 'x'And b = 'y'", "(a = 'x')", "a = 'x' And And b = 'y'",
                                           "a = 'x''"));

TEST(FilterMalformedPosition, CountsCharactersNotBytes)
{
    try {
        // Counting from 1, "Или" begins at character 19: ten for the field name, three for " = ",
        // four for 'ЖЖ' and one blank. Counting bytes would give 21, since each Ж takes two bytes
        // in UTF-8.
        FilterExpression::parse("Nsa_famili = 'ЖЖ' Или");
        FAIL();
    } catch (const DataSetError &e) {
        EXPECT_STREQ(e.what(), "Malformed filter expression: 'And' expected at character 19");
    }
}

} // namespace
