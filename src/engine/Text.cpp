/*
 * Converts windows-1251 to UTF-8 and back, checks and measures UTF-8, and compares field names
 * without letter case. decode reads any bytes leniently for comparison, while decodeUtf8At accepts
 * only well-formed sequences and backs isValidUtf8. Windows-1251 bytes below 0x80 map to
 * themselves, 0xC0 and up to the contiguous Cyrillic block, and the rest through the 64-entry
 * table.
 */
#include "engine/Text.h"

#include <array>
#include <cstdint>

namespace engine::text {

namespace {

// Code points of the windows-1251 characters 0x80..0xFF (0 where the code page has none).
constexpr std::array<std::uint16_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F, // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, // B8
};

std::uint32_t cp1251CodePoint(unsigned char c) noexcept
{
    const char16_t cp = cp1251ToUnicode(c);
    // Only byte 0 maps to 0; an unassigned byte, which cp1251ToUnicode gives as 0, becomes U+FFFD.
    return cp || !c ? cp : 0xFFFD;
}


// Decodes one code point at `i` of well-formed or not UTF-8; advances `i`.
std::uint32_t decode(std::string_view s, std::size_t &i) noexcept
{
    // i must be below s.size(); the loop never reads past the end, so a cut-off sequence yields
    // the bits gathered so far.
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // The lead byte keeps 5, 4 or 3 bits for 1, 2 or 3 continuation bytes.
    std::uint32_t cp = c & (0x3F >> extra);
    while (extra-- > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

std::uint32_t foldCase(std::uint32_t cp) noexcept
{
    // Folds to upper case: U+0430..U+044F move down 0x20 to U+0410..U+042F, U+0450..U+045F move
    // down 0x50 to U+0400..U+040F.
    if (cp >= 'a' && cp <= 'z')
        return cp - 32;
    if (cp >= 0x0430 && cp <= 0x044F) // а..я
        return cp - 0x20;
    if (cp >= 0x0450 && cp <= 0x045F) // ѐ..џ (ё among them)
        return cp - 0x50;
    return cp;
}

} // namespace

char16_t cp1251ToUnicode(unsigned char byte) noexcept
{
    if (byte < 0x80)
        return byte;
    if (byte >= 0xC0)
        return char16_t(0x0410 + (byte - 0xC0)); // А..я are contiguous
    return kCp1251High[byte - 0x80];
}

int unicodeToCp1251(char32_t ch) noexcept
{
    if (ch < 0x80)
        return int(ch);
    if (ch >= 0x0410 && ch <= 0x044F)
        return int(0xC0 + (ch - 0x0410));
    // The other characters are found by a linear search of the table.
    for (std::size_t i = 0; i < kCp1251High.size(); ++i) {
        if (kCp1251High[i] && kCp1251High[i] == ch)
            return int(0x80 + i);
    }
    return -1;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        // Compares code point by code point; both texts must run out together.
        if (foldCase(decode(a, i)) != foldCase(decode(b, j)))
            return false;
    }
    return i == a.size() && j == b.size();
}

std::size_t characterCount(std::string_view utf8) noexcept
{
    std::size_t n = 0;
    for (const char c : utf8)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string_view leftCharacters(std::string_view utf8, std::size_t characters) noexcept
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Cuts before the lead byte of character number `characters` counted from 0: for "abc" and
        // 2 that is 'c', giving "ab"; a shorter text comes back whole.
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && seen++ == characters)
            return utf8.substr(0, i);
    }
    return utf8;
}

bool isValidUtf8(std::string_view bytes) noexcept
{
    for (std::size_t i = 0, len; i < bytes.size(); i += len) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            len = 1;
            continue;
        }
        // Bytes 0x80 and up go through the strict decoder; len 0 marks a bad sequence.
        decodeUtf8At(bytes, i, len);
        if (len == 0)
            return false;
    }
    return true;
}

std::uint32_t decodeUtf8At(std::string_view s, std::size_t i, std::size_t &len) noexcept
{
    const auto c = static_cast<unsigned char>(s[i]);
    len = 0;
    if (c < 0x80) {
        len = 1;
        return c;
    }
    std::size_t extra;
    std::uint32_t min;
    if ((c & 0xE0) == 0xC0) {
        extra = 1;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3;
        min = 0x10000;
    } else {
        return 0;
    }
    // Fewer than extra + 1 bytes remain.
    if (s.size() - i <= extra)
        return 0;
    std::uint32_t cp = c & (0x3Fu >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum per length rejects overlong forms: C0 80 decodes to 0, below 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    len = extra + 1;
    return cp;
}

void appendUtf8(std::uint32_t cp, std::string &out)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendCp1251AsUtf8(std::string_view cp1251, std::string &out)
{
    // Two bytes per input byte fits Cyrillic letters; three-byte characters grow the string as
    // usual.
    out.reserve(out.size() + cp1251.size() * 2);
    for (const char c : cp1251)
        appendUtf8(cp1251CodePoint(static_cast<unsigned char>(c)), out);
}

} // namespace engine::text
