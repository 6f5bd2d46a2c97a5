/*
 * Tells where each item of XML text ends (a text run, a start, end or empty tag, a comment, a
 * CDATA section or a processing instruction) without decoding names or attributes. Scanning an
 * item returns std::nullopt when its end lies past the text so far, so the caller can append more
 * and scan again from the same position. It throws XmlSyntaxError for markup that no further text
 * can make valid. An element's end is found by scanning items one after another and counting open
 * tags.
 */
#include "engine/XmlScanner.h"

#include <cstring>

namespace engine {

namespace {

bool isSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t find(std::string_view text, std::string_view what, std::size_t from) noexcept
{
    return text.find(what, from);
}

// The name runs to the first white space, '>', '/' or '?', or to the end of the text. For "</>" it
// comes out empty, which item then rejects.
std::string_view nameAt(std::string_view text, std::size_t pos) noexcept
{
    std::size_t end = pos;
    while (end < text.size() && !isSpace(text[end]) && text[end] != '>' && text[end] != '/' && text[end] != '?')
        ++end;
    return text.substr(pos, end - pos);
}

} // namespace

std::optional<XmlScanner::Item> XmlScanner::item(std::string_view text, std::size_t pos, bool atEnd)
{
    // Text runs up to the next '<'. With none left, it can end at the end of the buffer only when
    // atEnd says nothing more will come.
    if (text[pos] != '<') {
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos)
            return atEnd ? std::optional<Item>(Item{Kind::Text, text.size(), {}}) : std::nullopt;
        return Item{Kind::Text, lt, {}};
    }
    const std::string_view rest = text.substr(pos);
    if (rest.size() < 2) {
        if (atEnd)
            throw XmlSyntaxError{"the file ends inside a tag", pos};
        return std::nullopt;
    }
    if (rest[1] == '?') {
        const std::size_t e = find(text, "?>", pos + 2);
        if (e == std::string_view::npos)
            return std::nullopt;
        return Item{Kind::ProcessingInstruction, e + 2, nameAt(text, pos + 2)};
    }
    if (rest[1] == '!') {
        if (rest.starts_with("<!--")) {
            const std::size_t e = find(text, "-->", pos + 4);
            if (e == std::string_view::npos)
                return std::nullopt;
            return Item{Kind::Comment, e + 3, {}};
        }
        if (rest.starts_with("<![CDATA[")) {
            const std::size_t e = find(text, "]]>", pos + 9);
            if (e == std::string_view::npos)
                return std::nullopt;
            return Item{Kind::CData, e + 3, {}};
        }
        if (rest.starts_with("<!DOCTYPE"))
            throw XmlSyntaxError{"a document type declaration is not supported", pos};
        // "<![CDATA[" and "<!DOCTYPE" are both nine bytes, so a shorter rest such as "<!-" may
        // still become one of them and waits for more text.
        if (rest.size() < 9 && !atEnd)
            return std::nullopt;
        throw XmlSyntaxError{"unknown markup after '<!'", pos};
    }
    const bool endTag = rest[1] == '/';
    const std::size_t nameStart = pos + (endTag ? 2 : 1);
    // In a tag, '>' inside a quoted attribute value does not end the tag.
    std::size_t i = nameStart;
    // Inside an attribute value, quote holds the opening quote. memchr jumps straight to the
    // matching quote, and the loop's ++i steps past it.
    char quote = 0;
    for (;; ++i) {
        if (i >= text.size())
            return std::nullopt;
        const char c = text[i];
        if (quote) {
            const void *q = std::memchr(text.data() + i, quote, text.size() - i);
            if (!q)
                return std::nullopt;
            i = static_cast<std::size_t>(static_cast<const char *>(q) - text.data());
            quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        } else if (c == '<') {
            throw XmlSyntaxError{"'<' inside a tag", i};
        }
    }
    const std::string_view name = nameAt(text, nameStart);
    if (name.empty())
        throw XmlSyntaxError{"element name expected after '<'", pos};
    if (endTag)
        return Item{Kind::EndTag, i + 1, name};
    // The byte before '>' decides: "<br/>" ends in "/>" and is an EmptyTag.
    return Item{text[i - 1] == '/' ? Kind::EmptyTag : Kind::StartTag, i + 1, name};
}

std::optional<std::size_t> XmlScanner::elementEnd(std::string_view text, std::size_t pos)
{
    // Start tags add one and end tags remove one; other items leave depth alone. For "<a><b/></a>"
    // depth goes 1, 1, 0, and the end of "</a>" is returned. An item at pos that is not a start
    // tag returns its own end at once.
    int depth = 0;
    for (;;) {
        if (pos >= text.size())
            return std::nullopt;
        const auto it = item(text, pos, false);
        if (!it)
            return std::nullopt;
        if (it->kind == Kind::StartTag)
            ++depth;
        else if (it->kind == Kind::EndTag)
            --depth;
        pos = it->end;
        if (depth <= 0)
            return pos;
    }
}

bool XmlScanner::isBlank(std::string_view text) noexcept
{
    for (const char c : text) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

} // namespace engine
