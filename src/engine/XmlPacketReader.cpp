/*
 * Parses the XML form into a DataPacket, reading over a buffered source whose window slides
 * forward. pos_ indexes that window and each fill shifts it, so pointers and views into the buffer
 * last only until the next fill. run drives prolog, body and epilog. body reads METADATA into an
 * Element tree and turns it into fields and parameters, then reads ROWDATA, matching each ROW's
 * attributes to fields. Large UTF-8 files have their rows read in parts by several threads, each
 * through a second reader over the same buffer, and any fault there throws Refused.
 */
#include "engine/XmlPacketReader.h"

#include "engine/TaskCrew.h"
#include "engine/Text.h"
#include "engine/XmlCoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string.h>
#include <system_error>
#include <thread>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

// Elements nested deeper than this inside METADATA are refused.
constexpr int kMaxDepth = 256;
// A value this long is given all the room it may need at once.
constexpr std::size_t kLongValue = std::size_t{16} << 20;
// No reference is longer than this ("&#x0010FFFF;" and a few zeros).
constexpr std::size_t kMaxReference = 32;

bool isSpace(int c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

using ByteTable = std::array<bool, 256>;

// Bytes that may stand in a name: ASCII name characters and every byte of a
// multi-byte character (checked as a whole afterwards).
constexpr ByteTable kNameByte = [] {
    ByteTable t{};
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = t[c + 32] = true;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = true;
    t['_'] = t[':'] = t['-'] = t['.'] = true;
    for (int c = 0x80; c < 0x100; ++c)
        t[c] = true;
    return t;
}();

// Bytes that end a run of plain characters in an attribute value.
constexpr ByteTable valueStops(char quote)
{
    // Tab, LF and CR stop a run because they are read as blanks. The other quote character does
    // not stop it.
    ByteTable t{};
    t[static_cast<unsigned char>(quote)] = t['<'] = t['&'] = t['\t'] = t['\n'] = t['\r'] = true;
    return t;
}
constexpr ByteTable kStopsDouble = valueStops('"');
constexpr ByteTable kStopsSingle = valueStops('\'');

// name() gathers only kNameByte bytes and fails on an empty name, so an all-ASCII name needs only
// its first character checked. Any other name goes to the full xmlcoding::isName.
bool isAsciiName(std::string_view n) noexcept
{
    const auto first = static_cast<unsigned char>(n[0]);
    if (!((first | 0x20) >= 'a' && (first | 0x20) <= 'z') && first != '_' && first != ':')
        return false;
    for (const char c : n) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

// prefaulter_ is dropped once every row is in, and packet_ is moved out, so the reader holds no
// packet afterwards.
DataPacket XmlPacketReader::run()
{
    prolog();
    body();
    prefaulter_.reset();
    epilog();
    return std::move(packet_);
}

// ---- input ------------------------------------------------------------------

bool XmlPacketReader::fill()
{
    // The source may drop bytes before pos_ and reports how many, so pos_ is moved back to point
    // at the same byte.
    std::size_t dropped;
    const bool got = src_.more(pos_, dropped);
    pos_ -= dropped;
    return got;
}

bool XmlPacketReader::ensure(std::size_t n)
{
    // Returns false when the file ends before n bytes lie ahead of pos_; the bytes that are there
    // can still be read.
    while (src_.size() - pos_ < n) {
        if (!fill())
            return false;
    }
    return true;
}

int XmlPacketReader::peekMore()
{
    if (!ensure(1))
        return -1;
    return static_cast<unsigned char>(src_.data()[pos_]);
}

bool XmlPacketReader::lookingAt(std::string_view text)
{
    return ensure(text.size()) && std::string_view(src_.data() + pos_, text.size()) == text;
}

// ---- lexical items ----------------------------------------------------------

bool XmlPacketReader::skipSpace()
{
    // Most often one blank, then something else.
    if (src_.size() - pos_ >= 2 && src_.data()[pos_] == ' ' && !isSpace(src_.data()[pos_ + 1])) {
        ++pos_;
        return true;
    }
    // Skips blanks across fills. `any` tells whether a blank was skipped, which callers use to
    // require a blank between attributes.
    bool any = false;
    for (;;) {
        const char *d = src_.data();
        std::size_t i = pos_;
        const std::size_t n = src_.size();
        while (i < n && isSpace(d[i]))
            ++i;
        any = any || i > pos_;
        pos_ = i;
        if (i < n || !fill())
            return any;
    }
}

// Blanks, comments and processing instructions, in any number and order.
void XmlPacketReader::skipMisc()
{
    for (;;) {
        skipSpace();
        if (lookingAt("<!--"))
            comment();
        else if (lookingAt("<?"))
            processingInstruction(false);
        else
            return;
    }
}

std::string_view XmlPacketReader::name()
{
    // len counts from pos_, so it stays right when a fill moves the buffer. The returned view
    // lasts only until the next fill.
    std::size_t len = 0;
    for (;;) {
        const char *d = src_.data();
        const std::size_t n = src_.size();
        std::size_t i = pos_ + len;
        while (i < n && kNameByte[static_cast<unsigned char>(d[i])])
            ++i;
        len = i - pos_;
        // A name that runs to the end of the buffer may go on: read more
        // (at least as much again, so a long name costs linear time).
        if (i < n || !fill())
            break;
    }
    const std::string_view n(src_.data() + pos_, len);
    if (n.empty())
        fail("a name is expected here");
    // Decoding as a whole also rejects malformed UTF-8 that kNameByte let through.
    if (!isAsciiName(n) && !xmlcoding::isName(n))
        fail("\"" + std::string(n) + "\" is not a valid name");
    pos_ += len;
    return n;
}

void XmlPacketReader::expect(char c, const char *what)
{
    if (peek() != static_cast<unsigned char>(c))
        fail(what);
    ++pos_;
}

void XmlPacketReader::attributeValue(std::string &out)
{
    // Appends the plain runs in bulk, replaces references, and turns tab, LF and CR into blanks.
    // Each pass scans to the next stop byte or the end of the buffer, then either fills or handles
    // the stop.
    out.clear();
    const int quote = peek();
    if (quote != '"' && quote != '\'')
        fail("a quoted attribute value is expected");
    const ByteTable &stops = quote == '"' ? kStopsDouble : kStopsSingle;
    ++pos_;
    for (;;) {
        const char *d = src_.data();
        const std::size_t n = src_.size();
        std::size_t i = pos_;
#if defined(__SSE2__)
        // Sixteen bytes at a time up to the first that may stop the value.
        const __m128i q = _mm_set1_epi8(static_cast<char>(quote));
        const __m128i lt = _mm_set1_epi8('<');
        const __m128i amp = _mm_set1_epi8('&');
        // max_epu8(x, 0x1F) equals 0x1F exactly for bytes 0x00–0x1F, so every control byte is
        // flagged. The scalar loop below moves past the flagged bytes that are not stops.
        const __m128i low = _mm_set1_epi8(0x1F);
        while (n - i >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, q), _mm_cmpeq_epi8(x, lt)),
                             _mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(_mm_max_epu8(x, low), low)));
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0) {
                i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
                break;
            }
            i += 16;
        }
#endif
        while (i < n && !stops[static_cast<unsigned char>(d[i])])
            ++i;
        // Only a value already at least kLongValue long that must grow reserves room at once;
        // shorter ones grow as std::string does.
        if (out.size() + (i - pos_) > out.capacity() && out.size() >= kLongValue)
            reserveLongValue(out, i - pos_);
        out.append(d + pos_, i - pos_);
        pos_ = i;
        if (i == n) {
            if (!fill())
                fail("the file ends inside an attribute value");
            continue;
        }
        const char c = d[i];
        if (c == quote) {
            ++pos_;
            return;
        }
        if (c == '<')
            fail("'<' is not allowed in an attribute value");
        if (c == '&') {
            reference(out);
            continue;
        }
        // Line ends and tabs read as blanks; CR LF as one.
        out.push_back(' ');
        ++pos_;
        // CR LF gives one blank. peek may fill, but d is loaded again at the top of the loop.
        if (c == '\r' && peek() == '\n')
            ++pos_;
    }
}

void XmlPacketReader::reserveLongValue(std::string &value, std::size_t adding)
{
    // The value can't be longer than what is left of the file (decoded from
    // windows-1251, up to three times that): reserve up to that, and up to
    // four times what the value holds, rather than doubling it again and
    // again. Pages not written to cost nothing.
    const std::uint64_t needed = value.size() + adding;
    const std::uint64_t left = src_.bytesLeft() + (src_.size() - pos_);
    // With growth() 1, a 20 MiB value adding 1 MiB with 100 MiB left reserves min(121, 84) = 84
    // MiB.
    const std::uint64_t most = std::min(needed + left * src_.growth(), 4 * needed);
    value.reserve(static_cast<std::size_t>(most));
}

void XmlPacketReader::reference(std::string &out)
{
    // Called with pos_ at '&'. Only the next kMaxReference bytes are searched for ';', so a stray
    // '&' fails without scanning far, and a short window near the end of the file just means a
    // nearer search.
    ensure(kMaxReference);
    const std::string_view rest(src_.data() + pos_ + 1,
                                std::min(src_.size() - pos_ - 1, kMaxReference));
    const std::size_t semi = rest.find(';');
    if (semi == std::string_view::npos || semi == 0)
        fail("'&' that begins no reference (write it as &amp;)");
    const std::string_view ref = rest.substr(0, semi);
    if (ref == "lt")
        out.push_back('<');
    else if (ref == "gt")
        out.push_back('>');
    else if (ref == "amp")
        out.push_back('&');
    else if (ref == "quot")
        out.push_back('"');
    else if (ref == "apos")
        out.push_back('\'');
    else if (ref[0] == '#') {
        const bool hex = ref.size() > 1 && ref[1] == 'x';
        const std::string_view digits = ref.substr(hex ? 2 : 1);
        std::uint32_t cp = 0;
        // from_chars must take every digit and the value must fit in 32 bits, so "&#12a;" fails.
        const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
        if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size() || digits[0] == '+' ||
            digits[0] == '-')
            fail("the character reference &" + std::string(ref) + "; is malformed");
        // Control characters other than tab and line ends are not XML
        // characters; earlier versions of this program wrote them as
        // references all the same, so they are read back.
        const bool allowed = cp < 0x20 || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
                             (cp >= 0x10000 && cp <= 0x10FFFF);
        // So &#1; reads as U+0001, while &#xFFFE; fails.
        if (!allowed)
            fail("the character reference &" + std::string(ref) + "; names a character that XML does not allow");
        text::appendUtf8(cp, out);
    } else {
        fail("the entity &" + std::string(ref) + "; is not defined");
    }
    // Two more than semi, for the '&' and the ';'.
    pos_ += semi + 2;
}

// Moves to the next `c`, reading further blocks as needed; fails with
// `endsInside`, naming where the item began, when the file ends first.
void XmlPacketReader::seek(char c, const char *endsInside, std::uint64_t start)
{
    for (;;) {
        const char *d = src_.data();
        // On a miss pos_ moves to the end, so the fill may drop the bytes already searched.
        if (const void *hit = std::memchr(d + pos_, c, src_.size() - pos_)) {
            pos_ = static_cast<std::size_t>(static_cast<const char *>(hit) - d);
            return;
        }
        pos_ = src_.size();
        if (!fill())
            failAt(endsInside, start);
    }
}

void XmlPacketReader::comment()
{
    // After each '-', three bytes are needed: "-->" ends the comment, a lone '-' is passed over,
    // and "--" before anything but '>' fails.
    const std::uint64_t start = offset();
    pos_ += 4; // "<!--"
    for (;;) {
        seek('-', "the file ends inside this comment", start);
        if (!ensure(3))
            failAt("the file ends inside this comment", start);
        if (src_.data()[pos_ + 1] != '-') {
            ++pos_;
            continue;
        }
        if (src_.data()[pos_ + 2] != '>')
            fail("'--' is not allowed inside a comment");
        pos_ += 3;
        return;
    }
}

void XmlPacketReader::processingInstruction(bool declarationAllowed)
{
    const std::uint64_t start = offset();
    pos_ += 2; // "<?"
    const std::string_view target = name();
    // The target "xml", in any case, is kept for the declaration, which only prolog allows.
    if (target.size() == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' && (target[2] | 0x20) == 'l' &&
        !declarationAllowed)
        failAt("the XML declaration may only stand at the very beginning", start);
    if (lookingAt("?>")) {
        pos_ += 2;
        return;
    }
    if (!skipSpace())
        fail("'?>' or a blank is expected after the name of a processing instruction");
    for (;;) {
        seek('?', "the file ends inside this processing instruction", start);
        if (!ensure(2))
            failAt("the file ends inside this processing instruction", start);
        ++pos_;
        if (src_.data()[pos_] == '>') {
            ++pos_;
            return;
        }
    }
}

void XmlPacketReader::cdata()
{
    const std::uint64_t start = offset();
    // Text in the section, like all text between elements here, is dropped.
    pos_ += 9; // "<![CDATA["
    for (;;) {
        seek(']', "the file ends inside this CDATA section", start);
        if (lookingAt("]]>")) {
            pos_ += 3;
            return;
        }
        // lookingAt failed with fewer than three bytes left, so the file ends before any "]]>".
        if (src_.size() - pos_ < 3)
            failAt("the file ends inside this CDATA section", start);
        ++pos_;
    }
}

// ---- structure --------------------------------------------------------------

void XmlPacketReader::prolog()
{
    // Needs a blank after "<?xml", so "<?xml-stylesheet" goes to skipMisc as an ordinary
    // instruction.
    if (lookingAt("<?xml") && ensure(6) && isSpace(src_.data()[pos_ + 5]))
        processingInstruction(true);
    skipMisc();
    if (lookingAt("<!DOCTYPE"))
        fail("a document type declaration is not supported");
    const std::uint64_t start = offset();
    if (peek() < 0)
        fail("no DATAPACKET element");
    if (!lookingAt("<") || !ensure(2) || !kNameByte[static_cast<unsigned char>(src_.data()[pos_ + 1])])
        fail("DATAPACKET element expected");
    ++pos_;
    if (name() != "DATAPACKET")
        failAt("DATAPACKET element expected", start);
    // The root's attributes are checked and dropped; a self-closed <DATAPACKET/> has no METADATA.
    if (attributes(nullptr))
        failAt("DATAPACKET holds no METADATA", start);
}

void XmlPacketReader::body()
{
    // The first METADATA is read and applied; ROWDATA may follow more than once, each adding rows;
    // a second METADATA or any other element fails.
    bool haveMetadata = false;
    for (;;) {
        skipMisc();
        const std::uint64_t start = offset();
        const int c = peek();
        if (c < 0)
            fail("the file ends before </DATAPACKET>");
        if (c != '<' || !ensure(2))
            fail("unexpected content in DATAPACKET");
        const char next = src_.data()[pos_ + 1];
        if (next == '/') {
            pos_ += 2;
            if (!haveMetadata)
                failAt("DATAPACKET holds no METADATA", start);
            endTag("DATAPACKET");
            return;
        }
        if (!kNameByte[static_cast<unsigned char>(next)])
            fail("unexpected content in DATAPACKET");
        ++pos_;
        const std::string_view n = name();
        if (n == "METADATA" && !haveMetadata) {
            Element meta;
            meta.name = n;
            meta.offset = start;
            element(&meta, meta.name, 0);
            metadata(meta);
            haveMetadata = true;
        } else if (n == "ROWDATA") {
            if (!haveMetadata)
                failAt("ROWDATA comes before METADATA", start);
            // An empty <ROWDATA/> has no rows and no end tag.
            if (!attributes(nullptr))
                rows();
        } else {
            failAt("unexpected content in DATAPACKET", start);
        }
    }
}

void XmlPacketReader::epilog()
{
    skipMisc();
    if (peek() >= 0)
        fail("unexpected content after </DATAPACKET>");
}

bool XmlPacketReader::attributes(Attributes *into)
{
    // With `into` null the names still go to names_ for the duplicate check, and the values go to
    // scratch_ and are dropped. Duplicates are found by sorting the names.
    Attributes &out = into ? *into : names_;
    out.clear();
    bool empty;
    for (;;) {
        const bool space = skipSpace();
        const int c = peek();
        if (c < 0)
            fail("the file ends inside a tag");
        if (c == '/') {
            ++pos_;
            expect('>', "'>' is expected after '/' in a tag");
            empty = true;
            break;
        }
        if (c == '>') {
            ++pos_;
            empty = false;
            break;
        }
        if (!space)
            fail("a blank is expected between attributes");
        // The name's view is copied before the reads below can move the buffer.
        out.emplace_back(std::string(name()), std::string());
        skipSpace();
        expect('=', "'=' is expected after an attribute's name");
        skipSpace();
        attributeValue(into ? out.back().second : scratch_);
    }
    std::vector<std::string_view> names;
    names.reserve(out.size());
    for (const auto &a : out)
        names.push_back(a.first);
    std::sort(names.begin(), names.end());
    const auto twice = std::adjacent_find(names.begin(), names.end());
    if (twice != names.end())
        fail("the attribute " + std::string(*twice) + " is given twice in one tag");
    return empty;
}

void XmlPacketReader::element(Element *into, const std::string &name, int depth)
{
    // Reads from just past the element's name through its end tag, recursing for children; depth
    // counts from METADATA at 0. `name` refers to a string the caller owns, since a view into the
    // buffer would not outlive the reads.
    if (depth > kMaxDepth)
        fail("elements are nested too deeply");
    if (attributes(into ? &into->attributes : nullptr))
        return;
    for (;;) {
        // Text between the children is read for its references and dropped.
        for (;;) {
            const char *d = src_.data();
            const std::size_t n = src_.size();
            std::size_t i = pos_;
            while (i < n && d[i] != '<' && d[i] != '&')
                ++i;
            pos_ = i;
            if (i < n) {
                if (d[i] == '<')
                    break;
                scratch_.clear();
                // A reference in dropped text is still checked, so an undefined entity fails.
                reference(scratch_);
            } else if (!fill()) {
                fail("the file ends before </" + name + ">");
            }
        }
        const std::uint64_t start = offset();
        if (!ensure(2))
            fail("the file ends before </" + name + ">");
        const char next = src_.data()[pos_ + 1];
        if (next == '/') {
            pos_ += 2;
            endTag(name);
            return;
        }
        if (lookingAt("<!--")) {
            comment();
        } else if (lookingAt("<![CDATA[")) {
            cdata();
        } else if (next == '?') {
            processingInstruction(false);
        } else if (next == '!') {
            fail("unknown markup after '<!'");
        } else {
            ++pos_;
            const std::string_view child = this->name();
            // Kept: METADATA's first FIELDS and first PARAMS, and the FIELDs of those FIELDS.
            bool keep = false;
            // none_of makes a second FIELDS or PARAMS parsed for form only.
            if (into && depth == 0 && (child == "FIELDS" || child == "PARAMS"))
                keep = std::none_of(into->children.begin(), into->children.end(),
                                    [&](const Element &e) { return e.name == child; });
            else if (into && depth == 1 && into->name == "FIELDS" && child == "FIELD")
                keep = true;
            if (keep) {
                // The recursive call touches only the new last child, taken after the push.
                into->children.push_back(Element{std::string(child), start, {}, {}});
                element(&into->children.back(), into->children.back().name, depth + 1);
            } else {
                element(nullptr, std::string(child), depth + 1);
            }
        }
    }
}

void XmlPacketReader::endTag(std::string_view expected)
{
    // Called with pos_ just past "</". Blanks may stand before '>', but not after "</".
    const std::uint64_t start = offset() - 2;
    const std::string_view n = name();
    if (n != expected)
        failAt("</" + std::string(n) + "> does not close <" + std::string(expected) + ">", start);
    skipSpace();
    expect('>', "'>' is expected at the end of an end tag");
}

void XmlPacketReader::metadata(const Element &meta)
{
    // Fields come from the kept FIELD elements and parameters from PARAMS attributes, with encoded
    // names and values decoded. Then the record store, the per-row slots and each field's ROW name
    // are set up for the field count.
    for (const Element &part : meta.children) {
        if (part.name == "FIELDS") {
            for (const Element &f : part.children)
                packet_.fields.push_back(field(f));
        } else if (part.name == "PARAMS") {
            for (const auto &[name, value] : part.attributes) {
                xmlcoding::Name decoded;
                std::string v = value;
                if (xmlcoding::decodeName(name, decoded)) {
                    if (decoded.encodedValue && !xmlcoding::decodeValue(v))
                        failAt("the encoded value of " + name + " is malformed", part.offset);
                    packet_.params.emplace_back(decoded.name, std::move(v));
                } else {
                    packet_.params.emplace_back(name, std::move(v));
                }
            }
        }
    }
    if (packet_.fields.empty())
        failAt("METADATA declares no fields", meta.offset);
    const std::size_t count = packet_.fields.size();
    packet_.records = RecordStore(static_cast<int>(count));
    for (const FieldDef &f : packet_.fields)
        rowNames_.push_back(xmlcoding::rowAttributeName(f.name));
    values_.assign(count, {});
    given_.assign(count, 0);
}

FieldDef XmlPacketReader::field(const Element &f)
{
    // An encoded name counts as attrname, fieldtype, WIDTH or required only at occurrence 1,
    // matching appendKept on the writing side. A required that is neither "true" nor "false" is
    // kept as an extra.
    FieldDef def;
    bool named = false;
    for (const auto &[raw, rawValue] : f.attributes) {
        std::string name = raw;
        std::string value = rawValue;
        bool reserved = true; // may be one of the description's own attributes
        xmlcoding::Name decoded;
        if (xmlcoding::decodeName(raw, decoded)) {
            if (decoded.encodedValue && !xmlcoding::decodeValue(value))
                failAt("the encoded value of " + raw + " is malformed", f.offset);
            name = std::move(decoded.name);
            reserved = decoded.occurrence == 1;
        }
        if (reserved && name == "attrname") {
            def.name = value;
            named = true;
        } else if (reserved && name == "fieldtype") {
            def.type = value;
        } else if (reserved && name == "WIDTH") {
            // WIDTH must be all digits with nothing after them, and must fit the field.
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), def.width);
            if (ec != std::errc() || p != value.data() + value.size() || def.width < 0)
                failAt("the WIDTH of a FIELD is not a number: \"" + value + "\"", f.offset);
        } else if (reserved && name == "required" && (value == "true" || value == "false")) {
            def.required = value == "true";
        } else {
            def.extra.emplace_back(std::move(name), std::move(value));
        }
    }
    if (!named || def.name.empty())
        failAt("a FIELD has no attrname", f.offset);
    return def;
}

// Bytes per thread in a batch, rows read one by one between parallel attempts, and the thread
// count (0 means up to 8, from the hardware). All are static, shared by every reader.
std::size_t XmlPacketReader::partBytes = std::size_t{2} << 20;
std::size_t XmlPacketReader::rowsBetween = 4096;
unsigned XmlPacketReader::partThreads = 0;

// A part reader reads the main reader's buffer from the part's begin and puts its rows into the
// Part. It copies the ROW names and field definitions, and `last` tells whether the buffer reaches
// the file's end.
XmlPacketReader::XmlPacketReader(const XmlPacketReader &main, const char *data, std::size_t size,
                                 std::uint64_t offset, bool last, Part &out)
    : src_(data, size, offset, last), pos_(out.begin), part_(&out), rowNames_(main.rowNames_),
      values_(main.values_.size()), given_(main.values_.size(), 0)
{
    packet_.fields = main.packet_.fields;
}

void XmlPacketReader::rows()
{
    for (;;) {
        std::size_t top;
        // Alternates between reading rowsBetween rows one by one and trying parallelRows, until
        // either finds "</"; the max with 1 keeps progress when rowsBetween is 0. pos_ is then at
        // "</", which the += 2 passes.
        if (rowItems(std::string::npos, rowCount_ + std::max<std::size_t>(rowsBetween, 1), top) || parallelRows()) {
            pos_ += 2;
            endTag("ROWDATA");
            return;
        }
    }
}

bool XmlPacketReader::rowItems(std::size_t end, std::size_t limit, std::size_t &top)
{
    for (;;) {
        // `top` is where the next item begins after blanks, the point a part resumes from; when
        // skipSpace itself runs out, `top` keeps the point before those blanks.
        top = pos_;
        skipSpace();
        top = pos_;
        if (pos_ >= end || rowCount_ >= limit)
            return false;
        const int c = peek();
        if (c < 0)
            fail("the file ends before </ROWDATA>");
        if (c != '<')
            fail("unexpected content in ROWDATA");
        if (!ensure(2))
            fail("the file ends before </ROWDATA>");
        const std::uint64_t start = offset();
        const char next = src_.data()[pos_ + 1];
        if (next == '/')
            return true;
        if (lookingAt("<!--")) {
            comment();
        } else if (next == '?') {
            processingInstruction(false);
        } else if (next == '!' || !kNameByte[static_cast<unsigned char>(next)]) {
            fail("unexpected content in ROWDATA");
        } else {
            ++pos_;
            const std::string_view n = name();
            if (n != "ROW")
                failAt("unexpected element <" + std::string(n) + "> in ROWDATA", start);
            // rowsStart_ is the base for rowRead's estimate and for progress.
            if (rowCount_ == 0)
                rowsStart_ = start;
            row();
        }
    }
}

void XmlPacketReader::readPart(Part &part)
{
    part.bytes.clear();
    part.sizes.clear();
    part.failure = nullptr;
    // Records how rowItems stopped: Closed at "</", Passed at `end`, Unfinished when an item ran
    // past the loaded text, Refused on a fault. Any other exception is kept, to be rethrown on the
    // calling thread in part order.
    pos_ = part.begin;
    std::size_t top = pos_;
    try {
        part.how = rowItems(part.end, std::string::npos, top) ? Part::How::Closed : Part::How::Passed;
        part.stop = top;
    } catch (const XmlSource::Unfinished &) {
        // Taken up again from the item that ran past the text, or from past
        // the blanks that did.
        part.how = Part::How::Unfinished;
        part.stop = top;
        if (pos_ > top && std::all_of(src_.data() + top, src_.data() + pos_, isSpace))
            part.stop = pos_;
    } catch (const XmlSource::Refused &) {
        part.how = Part::How::Refused;
    } catch (...) {
        part.how = Part::How::Refused;
        part.failure = std::current_exception();
    }
}

bool XmlPacketReader::parallelRows()
{
    const unsigned wanted = threads_ != 0 ? threads_ : partThreads;
    // Works only on UTF-8 with at least two batches of text left and two or more threads. It
    // returns false to go on row by row, and true once "</" ends the rows.
    const unsigned threads = wanted != 0 ? wanted : std::min(8U, std::max(1U, std::thread::hardware_concurrency()));
    if (threads < 2 || src_.encoding() != XmlSource::Encoding::Utf8 ||
        src_.bytesLeft() + (src_.size() - pos_) < 2 * partBytes)
        return false;
    // From here on a fault has the file read again one item after another.
    src_.failQuietly();
    TaskCrew crew(threads);
    std::vector<Part> parts(threads);
    // A part's records in memory of their own, handed back whole at the
    // end: memory the threads took in small pieces would stay with the
    // process after the reading.
    for (Part &part : parts) {
        part.bytes.reserve(largememory::kHugePage);
        part.sizes.reserve(largememory::kHugePage / sizeof(std::uint32_t));
    }
    for (;;) {
        std::size_t dropped;
        // Loads up to partBytes per thread beyond pos_; the parts' threads check these bytes
        // below.
        src_.moreUnchecked(pos_, partBytes * threads, &crew, dropped);
        pos_ -= dropped;
        const bool last = src_.atEnd();
        const char *d = src_.data();
        const std::size_t n = src_.size();
        // The parts end at a '<' (never inside a character); the text after
        // the last one waits for the next batch, unless the file ends.
        std::size_t covered = n;
        if (!last) {
            // Parts end before the last '<' after pos_, so a row cut by the batch's end waits for
            // the next batch.
            const void *lt = n > pos_ + 1 ? memrchr(d + pos_ + 1, '<', n - pos_ - 1) : nullptr;
            covered = lt ? static_cast<std::size_t>(static_cast<const char *>(lt) - d) : pos_;
        }
        std::size_t count = 0;
        for (std::size_t k = 0, at = pos_; k < threads && at < covered; ++k) {
            parts[count].begin = at;
            // Each nominal end is an equal share of [pos_, covered), moved forward to the next
            // '<'. With pos_ 0, covered 1000 and 4 threads, the shares end at 250, 500, 750 and
            // 1000. The last part, or one whose share lands at or before its begin, runs to
            // covered.
            std::size_t next = pos_ + (covered - pos_) / threads * (k + 1);
            if (k + 1 == threads || next <= at) {
                next = covered;
            } else {
                const void *lt = std::memchr(d + next, '<', covered - next);
                next = lt ? static_cast<std::size_t>(static_cast<const char *>(lt) - d) : covered;
            }
            parts[count].end = next;
            ++count;
            at = next;
        }
        if (count == 0) {
            // No '<' in a whole batch: one item this long is read as always.
            src_.checkRest();
            return false;
        }
        const std::uint64_t base = src_.offsetOf(0);
        // The first part is checked from where checking stopped (a reading
        // may have gone past it).
        const std::size_t checkFrom = std::min(pos_, src_.checkedUpto());
        std::vector<char> faulty(count, 0);
        auto work = [&](std::size_t k) {
            Part &part = parts[k];
            std::size_t upto;
            // A part is read only when its bytes hold no fault; a fault in any part refuses the
            // whole batch, even past where reading would have stopped.
            faulty[k] = XmlSource::firstFault(d, k == 0 ? checkFrom : part.begin, part.end, last && part.end == n, upto).kind !=
                        XmlSource::Fault::None;
            if (!faulty[k])
                XmlPacketReader(*this, d, n, base, last, part).readPart(part);
        };
        crew.run(count, work);
        if (std::find(faulty.begin(), faulty.end(), 1) != faulty.end())
            throw XmlSource::Refused();
        // The bytes up to covered are now known to be well formed.
        src_.markChecked(covered);
        // The parts in order, each read again from where the one before
        // stopped unless it began there.
        const std::size_t batchStart = pos_;
        Part again;
        bool closed = false;
        bool unfinished = false;
        // The parts are merged on this thread, and a re-read part is read here as well. The loop
        // stops after the part that met "</" or ran past the loaded text.
        for (std::size_t k = 0; k < count && !closed && !unfinished; ++k) {
            Part *part = &parts[k];
            if (part->begin != pos_) {
                again.begin = pos_;
                // If the part before read past this one's end, the range is empty, the part passes
                // at once and pos_ stays.
                again.end = std::max(part->end, pos_);
                XmlPacketReader(*this, d, n, base, last, again).readPart(again);
                part = &again;
            }
            if (part->failure)
                std::rethrow_exception(part->failure);
            if (part->how == Part::How::Refused)
                throw XmlSource::Refused();
            std::size_t at = 0;
            // A part's rows are encoded records laid end to end, `sizes` giving each length; they
            // go into the store in file order.
            for (const std::uint32_t size : part->sizes) {
                packet_.records.appendEncoded(std::string_view(part->bytes.data() + at, size));
                at += size;
            }
            rowCount_ += part->sizes.size();
            pos_ = part->stop;
            closed = part->how == Part::How::Closed;
            unfinished = part->how == Part::How::Unfinished;
        }
        if (prefaulter_ && fileEnd_ > rowsStart_)
            prefaulter_->progress(double(offset() - rowsStart_) / double(fileEnd_ - rowsStart_));
        if (closed) {
            src_.checkRest();
            return true;
        }
        // Either way the caller's row-by-row loop takes over.
        if (pos_ == batchStart || (last && !unfinished && pos_ >= n)) {
            // An item longer than a batch (read as always), or the end of the file.
            src_.checkRest();
            return false;
        }
    }
}

int XmlPacketReader::expectedField()
{
    // Attributes come in field order, empty fields left out: the name at
    // pos_ is most often that of the next field or of one shortly after.
    const char *d = src_.data() + pos_;
    const std::size_t left = src_.size() - pos_;
    for (std::size_t f = hint_; f < rowNames_.size(); ++f) {
        const std::string &n = rowNames_[f];
        if (left > n.size() && n[0] == d[0] && std::memcmp(d, n.data(), n.size()) == 0 &&
            !kNameByte[static_cast<unsigned char>(d[n.size()])]) {
            pos_ += n.size();
            hint_ = f + 1;
            return static_cast<int>(f);
        }
    }
    return -1;
}

int XmlPacketReader::fieldOf(std::string_view n, bool &encoded)
{
    // Tries three ways in turn: the ROW names, cycling from hint_; an occurrence-1 encoded name
    // whose decoded name is a field, with `encoded` set for the 'v' form; and the raw field names.
    // With 5 fields and hint_ 3, the first loop tries 3, 4, 0, 1, 2.
    encoded = false;
    // Attributes come in field order, empty fields left out: look from the
    // field after the last one found, then from the start.
    const std::size_t count = rowNames_.size();
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t f = hint_ + k < count ? hint_ + k : hint_ + k - count;
        if (rowNames_[f] == n) {
            hint_ = f + 1 < count ? f + 1 : 0;
            return static_cast<int>(f);
        }
    }
    xmlcoding::Name decoded;
    if (xmlcoding::decodeName(n, decoded) && decoded.occurrence == 1) {
        for (std::size_t f = 0; f < count; ++f) {
            if (packet_.fields[f].name == decoded.name) {
                encoded = decoded.encodedValue;
                return static_cast<int>(f);
            }
        }
    }
    // A file from elsewhere may name a field in a way this program would encode.
    for (std::size_t f = 0; f < count; ++f) {
        if (packet_.fields[f].name == n)
            return static_cast<int>(f);
    }
    return -1;
}

void XmlPacketReader::row()
{
    // given_ marks the slots this row filled, so only those are cleared and a repeated attribute
    // is caught. Unknown attributes go to scratch_ and are checked for repeats through ignored_.
    for (std::size_t f = 0; f < values_.size(); ++f) {
        if (given_[f]) {
            values_[f].clear();
            given_[f] = 0;
        }
    }
    ignored_.clear();
    // Field matching starts again at the first field for each row.
    hint_ = 0;
    for (;;) {
        const bool space = skipSpace();
        const int c = peek();
        if (c < 0)
            fail("the file ends inside a tag");
        if (c == '/') {
            ++pos_;
            expect('>', "'>' is expected after '/' in a tag");
            break;
        }
        if (c == '>') {
            ++pos_;
            // Only blanks, comments and processing instructions may follow, then </ROW>.
            for (;;) {
                skipMisc();
                if (lookingAt("</")) {
                    pos_ += 2;
                    endTag("ROW");
                    break;
                }
                if (peek() < 0)
                    fail("the file ends before </ROW>");
                fail("a ROW holds nested content, which is not supported");
            }
            break;
        }
        if (!space)
            fail("a blank is expected between attributes");
        const std::uint64_t at = offset();
        bool encoded = false;
        int f = expectedField();
        std::string_view n;
        if (f >= 0) {
            n = rowNames_[static_cast<std::size_t>(f)];
        } else {
            n = name();
            f = fieldOf(n, encoded);
        }
        std::string *value = &scratch_;
        if (f >= 0) {
            if (given_[static_cast<std::size_t>(f)])
                failAt("the attribute " + std::string(n) + " is given twice in one tag", at);
            given_[static_cast<std::size_t>(f)] = 1;
            value = &values_[static_cast<std::size_t>(f)];
        } else {
            // Not a field (a row state and the like): read and dropped.
            if (std::find(ignored_.begin(), ignored_.end(), n) != ignored_.end())
                failAt("the attribute " + std::string(n) + " is given twice in one tag", at);
            ignored_.emplace_back(n);
        }
        // name="value", most often without blanks around '='.
        const char *d = src_.data() + pos_;
        // Passes only the '=' and leaves the quote for attributeValue.
        if (src_.size() - pos_ >= 2 && d[0] == '=' && (d[1] == '"' || d[1] == '\'')) {
            ++pos_;
        } else {
            skipSpace();
            expect('=', "'=' is expected after an attribute's name");
            skipSpace();
        }
        attributeValue(*value);
        // Decoded after entities are replaced, since the '\' escapes lie beneath them.
        if (encoded && !xmlcoding::decodeValue(*value))
            failAt("the encoded value of this attribute is malformed", at);
    }
    // A part reader encodes the row into the part's bytes for parallelRows to merge. The main
    // reader appends the row to the store and goes on to rowRead.
    if (part_) {
        part_->sizes.push_back(static_cast<std::uint32_t>(
            RecordStore::encode(std::span<const std::string>(values_), static_cast<int>(values_.size()), part_->bytes)));
        ++rowCount_;
    } else {
        packet_.records.append(std::span<const std::string>(values_));
        rowRead();
    }
    // A value far longer than usual gives its memory back.
    for (std::string &v : values_) {
        if (v.capacity() > (std::size_t{1} << 16))
            std::string().swap(v);
    }
    if (scratch_.capacity() > (std::size_t{1} << 16))
        std::string().swap(scratch_);
}

void XmlPacketReader::rowRead()
{
    constexpr std::size_t kSample = 4096;
    // For the first kSample rows it sums the bytes their values take. At row kSample it estimates
    // the rest of the file and reserves room; after that it reports progress every kSample rows.
    ++rowCount_;
    if (rowCount_ <= kSample) {
        for (const std::string &v : values_)
            recordBytes_ += v.size() + 1; // a length takes a byte, mostly
    }
    if (rowCount_ % kSample != 0)
        return;
    if (rowCount_ > kSample) {
        if (prefaulter_ && fileEnd_ > rowsStart_)
            prefaulter_->progress(double(offset() - rowsStart_) / double(fileEnd_ - rowsStart_));
        return;
    }
    // The rest of the file is taken to hold rows like the sample's; what is
    // reserved beyond what is used only takes address space.
    fileEnd_ = offset() + (src_.size() - pos_) + src_.bytesLeft();
    const std::uint64_t sampleBytes = offset() - rowsStart_;
    if (sampleBytes == 0)
        return;
    // If 4096 rows spanned 1 MiB and 99 MiB are left, rowsLeft is 405504; at 300 record bytes per
    // row that is about 116 MiB, which lies in the reserved range.
    const double rowsLeft = double(fileEnd_ - offset()) / double(sampleBytes) * double(kSample);
    const double bytesLeft = rowsLeft * double(recordBytes_) / double(kSample);
    if (bytesLeft < double(std::size_t{16} << 20) || bytesLeft > double(std::uint64_t{1} << 32))
        return; // small enough to grow as it goes, or more than the store takes
    // 2% over the estimate plus a fixed margin of 1024 rows and 1 MiB.
    packet_.records.reserve(rowCount_ + static_cast<std::size_t>(rowsLeft * 1.02) + 1024);
    const Arena::Room room = packet_.records.reserveBytes(static_cast<std::size_t>(bytesLeft * 1.02) + (std::size_t{1} << 20));
    // The prefaulter is given the reserved range and is told the reading's progress from then on.
    if (room.data)
        prefaulter_ = std::make_unique<largememory::Prefaulter>(room.data, room.bytes);
}

} // namespace engine
