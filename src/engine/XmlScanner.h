#pragma once

// Finds where the items of an XML text end without building anything, so
// that a large document can be handed to the parser a piece at a time.

#include <cstddef>
#include <optional>
#include <string_view>

namespace engine {

class XmlScanner {
public:
    enum class Kind { Text, StartTag, EmptyTag, EndTag, Comment, ProcessingInstruction, CData };

    struct Item {
        Kind kind;
        std::size_t end;       // one past the item's last byte
        std::string_view name; // element or processing instruction name
    };

    // The item that begins at `pos` (< text.size()). std::nullopt when the
    // text ends before the item does (text runs to the end of the buffer;
    // `atEnd` tells whether more can come). Throws XmlSyntaxError
    // for markup that cannot be XML.
    static std::optional<Item> item(std::string_view text, std::size_t pos, bool atEnd);

    // One past the end of the element whose start tag begins at `pos`,
    // children included; std::nullopt when the text ends before it does.
    static std::optional<std::size_t> elementEnd(std::string_view text, std::size_t pos);

    // Whether the text holds only XML white space.
    static bool isBlank(std::string_view text) noexcept;
};

// What is wrong and at which byte of the scanned text.
struct XmlSyntaxError {
    const char *what;
    std::size_t pos;
};

} // namespace engine
