#pragma once

// Small helpers for the data set's UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine::text {

// Whether two names are equal when Latin and Cyrillic letters are compared
// without regard to letter case (field names).
bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept;

// The number of characters (code points) in UTF-8 text.
std::size_t characterCount(std::string_view utf8) noexcept;

// The first `characters` characters of UTF-8 text.
std::string_view leftCharacters(std::string_view utf8, std::size_t characters) noexcept;

// Whether the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes) noexcept;

// The code point of the well-formed UTF-8 sequence at `i` of `s`, its length
// in `len`; `len` is 0 when the bytes there are not one (overlong forms,
// surrogates and code points past U+10FFFF included).
std::uint32_t decodeUtf8At(std::string_view s, std::size_t i, std::size_t &len) noexcept;

// Appends a code point (up to U+10FFFF) to `out` as UTF-8.
void appendUtf8(std::uint32_t cp, std::string &out);

// The character of a windows-1251 byte; 0 for 0x98, which the code page
// leaves unassigned.
char16_t cp1251ToUnicode(unsigned char byte) noexcept;
// The windows-1251 byte of a character; -1 when the code page lacks it.
int unicodeToCp1251(char32_t ch) noexcept;

// Appends windows-1251 text to `out` as UTF-8.
void appendCp1251AsUtf8(std::string_view cp1251, std::string &out);

} // namespace engine::text
