#pragma once

// The filter language: conditions of the form
//     Name = 'text'
// joined by the word And. Inside the quotes two apostrophes stand for one.
// A constant of two or more characters whose last character is an asterisk
// compares as a prefix (that asterisk taken off); every other asterisk is an
// ordinary character. Comparison is bytewise, upper and lower case distinct.
// The empty expression passes every record.
//
// The language is read by parse() and written by print(), so its quoting
// rule lives here only.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct FilterCondition {
    std::string fieldName; // as written in the expression
    std::string text;      // the constant, apostrophes undoubled, final asterisk taken off for a prefix
    bool prefix = false;   // true: the value begins with text; false: the value equals text
    int field = -1;        // the field's index once a data set has looked the name up

    bool matches(std::string_view value) const noexcept
    {
        return prefix ? value.starts_with(text) : value == text;
    }
};

class FilterExpression {
public:
    // Throws DataSetError (message without the data set's name) when the
    // text is not a well-formed expression.
    static FilterExpression parse(std::string_view text);

    // The text parse() reads back as `conditions`: each as Name = 'text',
    // apostrophes doubled, an asterisk appended for a prefix, joined by
    // " And ". The language has no way to say "any value" (a prefix of
    // nothing) nor equality with a text that ends in an asterisk; leave such
    // conditions out.
    static std::string print(std::span<const FilterCondition> conditions);

    const std::vector<FilterCondition> &conditions() const noexcept { return conditions_; }
    bool empty() const noexcept { return conditions_.empty(); }

private:
    std::vector<FilterCondition> conditions_;
};

} // namespace engine
