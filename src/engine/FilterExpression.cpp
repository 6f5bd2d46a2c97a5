/*
 * Reads the filter language into FilterConditions and writes it back. A small Parser walks the
 * text once with one index, each helper advancing it past what it accepts; any error throws
 * DataSetError giving a 1-based character position. print() inverts parse() for conditions the
 * language can express.
 */
#include "engine/FilterExpression.h"

#include "engine/DataSetError.h"
#include "engine/Text.h"

namespace engine {

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    // The grammar is a condition, then any number of "blanks And blanks condition". Blanks-only
    // text yields no conditions, and trailing blanks are allowed.
    std::vector<FilterCondition> run()
    {
        std::vector<FilterCondition> result;
        skipBlanks();
        if (atEnd())
            return result;
        for (;;) {
            result.push_back(condition());
            const bool blankBefore = skipBlanks();
            if (atEnd())
                return result;
            const std::size_t at = i_;
            const std::string_view word = identifier();
            // "And" is matched case-insensitively. A blank is required before it: in "a='x'And
            // b='y'" no blank follows the quote, so this fails with "'And' expected".
            if (!blankBefore || !text::equalsIgnoreCase(word, "And"))
                fail("'And' expected", at);
            // "a='x' And" fails as "condition expected after 'And'"; "a='x' And'y'" fails as
            // "blank expected after 'And'".
            if (!skipBlanks())
                fail(atEnd() ? "condition expected after 'And'" : "blank expected after 'And'", i_);
        }
    }

private:
    FilterCondition condition()
    {
        FilterCondition c;
        const std::size_t at = i_;
        c.fieldName = std::string(identifier());
        // Empty when the text at this point starts with a digit or a sign that no name can begin
        // with.
        if (c.fieldName.empty())
            fail("field name expected", at);
        skipBlanks();
        if (atEnd() || s_[i_] != '=')
            fail("'=' expected after field name '" + c.fieldName + "'", i_);
        ++i_;
        skipBlanks();
        if (atEnd() || s_[i_] != '\'')
            fail("quoted text expected after '='", i_);
        const std::size_t open = i_++;
        // Two apostrophes give one: 'it''s' yields it's. An unclosed constant is reported at its
        // opening apostrophe.
        for (;;) {
            if (atEnd())
                fail("text constant without its closing apostrophe", open);
            const char ch = s_[i_++];
            if (ch != '\'') {
                c.text.push_back(ch);
            } else if (!atEnd() && s_[i_] == '\'') {
                c.text.push_back('\'');
                ++i_;
            } else {
                break;
            }
        }
        // 'ab*' becomes prefix "ab"; '*' alone stays equality with "*"; 'a**' becomes prefix "a*".
        if (c.text.size() >= 2 && c.text.back() == '*') {
            c.text.pop_back();
            c.prefix = true;
        }
        return c;
    }

    std::string_view identifier()
    {
        const std::size_t start = i_;
        while (!atEnd()) {
            const auto ch = static_cast<unsigned char>(s_[i_]);
            // Any byte from 0x80 counts as a letter, so multibyte names pass without decoding.
            // Digits are accepted only after the first character.
            const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_' || ch >= 0x80;
            const bool digit = ch >= '0' && ch <= '9';
            if (!letter && !(digit && i_ > start))
                break;
            ++i_;
        }
        return s_.substr(start, i_ - start);
    }

    bool skipBlanks()
    {
        const std::size_t start = i_;
        while (!atEnd() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n'))
            ++i_;
        return i_ > start;
    }

    bool atEnd() const { return i_ >= s_.size(); }

    [[noreturn]] void fail(const std::string &what, std::size_t at) const
    {
        // The text before `at` is counted by text::characterCount, plus one so that positions
        // start at 1.
        const std::size_t character = text::characterCount(s_.substr(0, at)) + 1;
        throw DataSetError("Malformed filter expression: " + what + " at character " + std::to_string(character));
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

} // namespace

// Example: {Name, "O'Neil", prefix} prints as Name = 'O''Neil*'.
std::string FilterExpression::print(std::span<const FilterCondition> conditions)
{
    std::string result;
    for (const FilterCondition &c : conditions) {
        if (!result.empty())
            result += " And ";
        result += c.fieldName;
        result += " = '";
        for (const char ch : c.text) {
            if (ch == '\'')
                result += '\'';
            result += ch;
        }
        if (c.prefix)
            result += '*';
        result += '\'';
    }
    return result;
}

FilterExpression FilterExpression::parse(std::string_view text)
{
    FilterExpression e;
    e.conditions_ = Parser(text).run();
    return e;
}

} // namespace engine
