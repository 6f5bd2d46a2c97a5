#pragma once

// How the XML form carries names and texts that XML itself cannot.
//
// An attribute whose name is an XML name (and does not begin with "_.")
// and whose value XML can carry is written as it is: Nsa_famili="ИВАНОВ".
// Otherwise the attribute's name is written in an encoded form that begins
// with "_.", followed by a letter:
//   "n"  the value is written as usual, only the name is encoded;
//   "v"  the value is encoded as well: every byte that XML cannot carry
//        (control characters, bytes that are not UTF-8, U+FFFE, U+FFFF)
//        and every backslash is written as "\" and two hex digits.
// then, for the second and later attribute of the same name in one element,
// that number, and then the name, in which every character that may not
// stand in an XML name, every "." and a leading digit are written as "."
// and two hex digits per byte. So "Код абонента" is carried as
// _.nКод.20абонента="…", and a value holding a NUL byte as _.vNsa_prim="a\00b".

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class OutputBuffer;

namespace xmlcoding {

// Whether the code point may start, or stand in, an XML 1.0 name.
bool isNameStart(std::uint32_t cp) noexcept;
bool isNameChar(std::uint32_t cp) noexcept;
// Whether the bytes are UTF-8 that forms an XML 1.0 name.
bool isName(std::string_view utf8) noexcept;
// Whether an attribute of this name is written under the name itself.
bool isPlainName(std::string_view name) noexcept;
// Whether XML carries the value as it is (UTF-8 of characters XML allows).
bool isPlainValue(std::string_view value) noexcept;

// Writes ` name="value"`, encoded as above where needed. `occurrence`
// counts attributes of the same name in the element, from 1.
void appendAttribute(OutputBuffer &out, std::string_view name, std::string_view value, int occurrence = 1);

// Appends a value that XML carries (isPlainValue) escaped for an attribute.
void appendEscapedValue(OutputBuffer &out, std::string_view value);

// When XML carries the value as it is, appends it escaped for an attribute
// to `out` and gives true; false otherwise (and `out` holds part of it).
bool appendPlainValue(std::string &out, std::string_view value);

// The name under which a field's value that XML carries is written in a ROW.
std::string rowAttributeName(std::string_view fieldName);

// An attribute's name as read, taken apart.
struct Name {
    std::string name;       // the name it stands for
    bool encodedValue = false;
    int occurrence = 1;
};
// Decodes a name written in the encoded form; false when `raw` is not one.
bool decodeName(std::string_view raw, Name &out);
// Decodes a value written with "\" escapes in place; false when malformed.
bool decodeValue(std::string &value);

} // namespace xmlcoding
} // namespace engine
