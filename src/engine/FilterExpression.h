#pragma once

// The filter language: conditions of the form
//     Name = 'text'
// joined by the word And. Inside the quotes two apostrophes stand for one.
// A constant of two or more characters whose last character is an asterisk
// compares as a prefix (that asterisk taken off); every other asterisk is an
// ordinary character. Comparison is bytewise, upper and lower case distinct.
// The empty expression passes every record.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct FilterCondition {
    std::string fieldName; // as written in the expression
    std::string text;      // the constant, apostrophes undoubled, final asterisk taken off for a prefix
    bool prefix = false;   // true: the value begins with text; false: the value equals text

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

    const std::vector<FilterCondition> &conditions() const noexcept { return conditions_; }
    bool empty() const noexcept { return conditions_.empty(); }

private:
    std::vector<FilterCondition> conditions_;
};

} // namespace engine
