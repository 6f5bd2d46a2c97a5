/*
 * Turns field names and values into XML attributes and back. A name that is an XML name, paired
 * with a value made only of characters XML allows, is written as it stands and escaped only for
 * markup; anything else gets the "_." name form with ".hh" bytes, and for values "\hh" bytes.
 * appendAttribute picks the form from isPlainValue and isPlainName, while appendPlainValue tests
 * and escapes in one pass for the writer's loop over rows. decodeName and decodeValue undo the
 * encoding when reading, and no function here keeps state between calls.
 */
#include "engine/XmlCoding.h"

#include "engine/OutputStream.h"
#include "engine/Text.h"

#include <array>

namespace engine::xmlcoding {

namespace {

// Marks an encoded name; isPlainName refuses any name starting with it, so on reading a plain name
// is never taken for an encoded one.
constexpr std::string_view kPrefix = "_.";
constexpr char kHex[] = "0123456789ABCDEF";

// The XML 1.0 Char production: tab, LF, CR and the listed ranges, leaving out the other C0
// controls, the surrogates, U+FFFE and U+FFFF.
bool isXmlChar(std::uint32_t cp) noexcept
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Writes one byte as `lead` and two upper-case hex digits, high nibble first: 0x0A with '.' gives
// ".0A".
void appendHexByte(std::string &out, char lead, unsigned char b)
{
    out.push_back(lead);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
}

int hexDigit(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

// Each run of bytes that needs no entity is copied with one append, and `plain` marks where the
// current run began. Tab, LF and CR become character references, because a reader normalizes them
// to blanks in an attribute value. Bytes above 0x7F pass untouched, so the value must already be
// one XML carries.
void appendEscapedValue(OutputBuffer &out, std::string_view v)
{
    std::size_t plain = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char *esc;
        switch (v[i]) {
        case '&': esc = "&amp;"; break;
        case '<': esc = "&lt;"; break;
        case '>': esc = "&gt;"; break;
        case '"': esc = "&quot;"; break;
        case '\t': esc = "&#9;"; break;
        case '\n': esc = "&#10;"; break;
        case '\r': esc = "&#13;"; break;
        default: continue;
        }
        out.append(v.substr(plain, i - plain));
        out.append(std::string_view(esc));
        plain = i + 1;
    }
    out.append(v.substr(plain));
}

namespace {

// Appends `s` to `out`, each well-formed character that `keep(cp, i)`
// accepts as it stands, the bytes of every other one (and every byte that is
// not well-formed UTF-8) as `lead` and two hex digits.
template <typename Keep>
void appendHexEscaped(std::string &out, std::string_view s, char lead, Keep keep)
{
    // decodeUtf8At gives len 0 for a malformed sequence; then only the byte at i is hex-escaped
    // and decoding resumes at the next byte.
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len;
        const std::uint32_t cp = text::decodeUtf8At(s, i, len);
        if (len > 0 && keep(cp, i)) {
            out.append(s.substr(i, len));
            i += len;
            continue;
        }
        const std::size_t n = len > 0 ? len : 1;
        for (std::size_t k = 0; k < n; ++k)
            appendHexByte(out, lead, static_cast<unsigned char>(s[i + k]));
        i += n;
    }
}

// For kind 'n', occurrence 2 and the name "a b", the result is "_.n2a.20b".
std::string encodeName(char kind, std::string_view name, int occurrence)
{
    std::string out(kPrefix);
    out.push_back(kind);
    if (occurrence > 1)
        out += std::to_string(occurrence);
    appendHexEscaped(out, name, '.', [](std::uint32_t cp, std::size_t i) {
        // '.' and a leading digit are escaped, so the decoder can read the occurrence digits and
        // the escapes without ambiguity.
        return isNameChar(cp) && cp != '.' && !(i == 0 && cp >= '0' && cp <= '9');
    });
    return out;
}

// The backslash leads each escape, so it is escaped itself. Characters kept here may still need
// entities, which appendAttribute adds afterwards.
std::string encodeValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + 8);
    appendHexEscaped(out, value, '\\', [](std::uint32_t cp, std::size_t) { return isXmlChar(cp) && cp != '\\'; });
    return out;
}

} // namespace

// Classifies each byte through the table, so plain ASCII costs one lookup. On false, `out` may
// already hold a prefix of the value.
bool appendPlainValue(std::string &out, std::string_view value)
{
    // What a byte is: 0 plain, 1 escaped, 2 first of two bytes, 3 first of
    // three or four, 4 never carried.
    static constexpr auto kClass = [] {
        // Later assignments overwrite earlier ones: tab, LF and CR get 4 and then 1. Bytes
        // 0x80–0xC1 and 0xF5–0xFF stay 4.
        std::array<std::uint8_t, 256> c{};
        for (int b = 0; b < 0x20; ++b)
            c[b] = 4;
        c['&'] = c['<'] = c['>'] = c['"'] = c['\t'] = c['\n'] = c['\r'] = 1;
        for (int b = 0x80; b < 0x100; ++b)
            c[b] = 4;
        for (int b = 0xC2; b <= 0xDF; ++b)
            c[b] = 2;
        for (int b = 0xE0; b <= 0xF4; ++b)
            c[b] = 3;
        return c;
    }();
    const auto *p = reinterpret_cast<const unsigned char *>(value.data());
    const std::size_t n = value.size();
    std::size_t plain = 0;
    for (std::size_t i = 0; i < n;) {
        switch (kClass[p[i]]) {
        case 0:
            ++i;
            continue;
        case 1: {
            out.append(value.substr(plain, i - plain));
            switch (p[i]) {
            case '&': out.append("&amp;"); break;
            case '<': out.append("&lt;"); break;
            case '>': out.append("&gt;"); break;
            case '"': out.append("&quot;"); break;
            case '\t': out.append("&#9;"); break;
            case '\n': out.append("&#10;"); break;
            default: out.append("&#13;"); break;
            }
            plain = ++i;
            continue;
        }
        // A lead byte in 0xC2–0xDF needs only a continuation byte after it. Every code point it
        // forms (U+0080–U+07FF) is an XML character, so nothing is decoded.
        case 2:
            if (i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
                i += 2;
                continue;
            }
            return false;
        case 3: {
            std::size_t len;
            const std::uint32_t cp = text::decodeUtf8At(value, i, len);
            if (len == 0 || !isXmlChar(cp))
                return false;
            i += len;
            continue;
        }
        default:
            return false;
        }
    }
    out.append(value.substr(plain));
    return true;
}

bool isNameStart(std::uint32_t cp) noexcept
{
    return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || cp == '_' || cp == ':' ||
           (cp >= 0xC0 && cp <= 0xD6) || (cp >= 0xD8 && cp <= 0xF6) || (cp >= 0xF8 && cp <= 0x2FF) ||
           (cp >= 0x370 && cp <= 0x37D) || (cp >= 0x37F && cp <= 0x1FFF) || (cp >= 0x200C && cp <= 0x200D) ||
           (cp >= 0x2070 && cp <= 0x218F) || (cp >= 0x2C00 && cp <= 0x2FEF) || (cp >= 0x3001 && cp <= 0xD7FF) ||
           (cp >= 0xF900 && cp <= 0xFDCF) || (cp >= 0xFDF0 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0xEFFFF);
}

bool isNameChar(std::uint32_t cp) noexcept
{
    return isNameStart(cp) || cp == '-' || cp == '.' || (cp >= '0' && cp <= '9') || cp == 0xB7 ||
           (cp >= 0x300 && cp <= 0x36F) || (cp >= 0x203F && cp <= 0x2040);
}

bool isName(std::string_view utf8) noexcept
{
    if (utf8.empty())
        return false;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len;
        const std::uint32_t cp = text::decodeUtf8At(utf8, i, len);
        if (len == 0 || !(i == 0 ? isNameStart(cp) : isNameChar(cp)))
            return false;
        i += len;
    }
    return true;
}

bool isPlainName(std::string_view name) noexcept
{
    return !name.starts_with(kPrefix) && isName(name);
}

bool isPlainValue(std::string_view value) noexcept
{
    const auto *p = reinterpret_cast<const unsigned char *>(value.data());
    for (std::size_t i = 0; i < value.size();) {
        const unsigned char c = p[i];
        if ((c >= 0x20 && c < 0x80) || c == '\t' || c == '\n' || c == '\r') {
            ++i;
            continue;
        }
        // Two-byte characters (Cyrillic) without decoding them.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < value.size() && (p[i + 1] & 0xC0) == 0x80) {
            i += 2;
            continue;
        }
        std::size_t len;
        const std::uint32_t cp = text::decodeUtf8At(value, i, len);
        if (len == 0 || !isXmlChar(cp))
            return false;
        i += len;
    }
    return true;
}

// A value XML cannot carry forces the 'v' form whatever the name is. A plain name is used only at
// its first occurrence: a second "city" attribute holding "Oslo" is written as _.n2city="Oslo".
void appendAttribute(OutputBuffer &out, std::string_view name, std::string_view value, int occurrence)
{
    out.append(' ');
    if (!isPlainValue(value)) {
        out.append(encodeName('v', name, occurrence));
        out.append("=\"");
        // The hex-escaped text can still hold '&', '<' or quotes, so it is entity-escaped as well.
        appendEscapedValue(out, encodeValue(value));
    } else {
        if (occurrence == 1 && isPlainName(name))
            out.append(name);
        else
            out.append(encodeName('n', name, occurrence));
        out.append("=\"");
        appendEscapedValue(out, value);
    }
    out.append('"');
}

// Always occurrence 1, since a ROW carries each field at most once.
std::string rowAttributeName(std::string_view fieldName)
{
    return isPlainName(fieldName) ? std::string(fieldName) : encodeName('n', fieldName, 1);
}

// Reads "_.", then 'n' or 'v', then optional decimal digits, then the name with each ".hh" turned
// back into a byte. Digits worth less than 2 are refused because encodeName writes none for 1:
// "_.n1x" fails, while "_.n2x" gives "x" at occurrence 2.
bool decodeName(std::string_view raw, Name &out)
{
    if (!raw.starts_with(kPrefix) || raw.size() < 3 || (raw[2] != 'n' && raw[2] != 'v'))
        return false;
    out.encodedValue = raw[2] == 'v';
    std::size_t i = 3;
    int occurrence = 0;
    while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9' && occurrence < 100000000)
        occurrence = occurrence * 10 + (raw[i++] - '0');
    if (i > 3 && occurrence < 2)
        return false;
    out.occurrence = i > 3 ? occurrence : 1;
    out.name.clear();
    while (i < raw.size()) {
        if (raw[i] != '.') {
            out.name.push_back(raw[i++]);
            continue;
        }
        // A '.' needs two hex digits after it; otherwise the whole name fails to decode.
        if (raw.size() - i < 3)
            return false;
        const int hi = hexDigit(raw[i + 1]);
        const int lo = hexDigit(raw[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        out.name.push_back(static_cast<char>(hi * 16 + lo));
        i += 3;
    }
    return true;
}

// Works in place: the write index `to` never passes the read index i, since each three-byte escape
// yields one byte. On failure `value` is left partly rewritten.
bool decodeValue(std::string &value)
{
    std::size_t to = 0;
    for (std::size_t i = 0; i < value.size();) {
        if (value[i] != '\\') {
            value[to++] = value[i++];
            continue;
        }
        if (value.size() - i < 3)
            return false;
        const int hi = hexDigit(value[i + 1]);
        const int lo = hexDigit(value[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        value[to++] = static_cast<char>(hi * 16 + lo);
        i += 3;
    }
    value.resize(to);
    return true;
}

} // namespace engine::xmlcoding
