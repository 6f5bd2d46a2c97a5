/*
 * Detects a data file's encoding, then serves its text as UTF-8 from one buffer whose consumed
 * front is dropped at each refill. Bytes are checked against UTF-8 and XML's character rules as
 * they arrive. Refilling with more reads a block, converting windows-1251 on the way, and checks
 * it. moreUnchecked reads larger spans, on several threads when given a crew, and leaves checking
 * to the caller. dropped_ maps buffer positions to offsets in the decoded text. checked_ marks how
 * far checking got, and while checking is on nothing past it is dropped. Errors name a line and
 * column, which are found by reading the file again.
 */
#include "engine/XmlSource.h"

#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/TaskCrew.h"
#include "engine/Text.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string_view>

namespace engine {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

std::string lower(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return r;
}

// The value of the encoding pseudo-attribute of an XML declaration at the
// start of `head`, or empty when there is none.
std::string declaredEncoding(std::string_view head)
{
    if (!head.starts_with("<?xml"))
        return {};
    const std::size_t end = head.find("?>");
    const std::string_view decl = head.substr(0, end);
    const std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    // Skips the word, then spaces, tabs and '='. For encoding = 'CP1251' the value CP1251 is
    // returned as written.
    std::size_t i = at + 8;
    while (i < decl.size() && (decl[i] == ' ' || decl[i] == '=' || decl[i] == '\t'))
        ++i;
    if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\''))
        return {};
    const std::size_t close = decl.find(decl[i], i + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(decl.substr(i + 1, close - i - 1));
}

bool wholeFileIsUtf8(InputFile &file)
{
    std::string block;
    std::string carry;
    for (;;) {
        block = carry;
        const std::size_t n = file.appendTo(block, kBlock);
        // Keep an incomplete sequence at the end for the next block.
        std::size_t cut = block.size();
        if (n > 0) {
            std::size_t back = 0;
            // back counts up to three trailing continuation bytes. A high-bit byte before them is
            // taken as a lead, and the cut falls on it. A block ending in E2 82 carries two bytes;
            // a block ending in ASCII carries none.
            while (back < 3 && back < block.size() &&
                   (static_cast<unsigned char>(block[block.size() - 1 - back]) & 0xC0) == 0x80)
                ++back;
            if (back < block.size() && (static_cast<unsigned char>(block[block.size() - 1 - back]) & 0x80))
                cut = block.size() - 1 - back;
        }
        if (!text::isValidUtf8(std::string_view(block).substr(0, cut)))
            return false;
        carry = block.substr(cut);
        // The final carry was validated whole together with the empty last read, so a sequence cut
        // short by the end of the file already failed above.
        if (n == 0)
            return carry.empty();
    }
}

} // namespace

XmlSource::Encoding XmlSource::detectEncoding(InputFile &file)
{
    std::string head;
    file.appendTo(head, 4096);
    file.rewind();
    if (head.starts_with("\xEF\xBB\xBF"))
        return Encoding::Utf8;
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF"))
        throw DataSetError("Cannot read data file " + file.fileName() + ": UTF-16 text is not supported");
    const std::string declared = declaredEncoding(head);
    const std::string name = lower(declared);
    if (name == "utf-8" || name == "utf8")
        return Encoding::Utf8;
    if (name == "windows-1251" || name == "cp1251" || name == "x-cp1251")
        return Encoding::Cp1251;
    if (!declared.empty())
        throw DataSetError("Cannot read data file " + file.fileName() + ": the encoding \"" + declared +
                           "\" is not supported (UTF-8 or windows-1251 expected)");
    // With no encoding declared, a file that is valid UTF-8 throughout is read as UTF-8 and
    // anything else as windows-1251. This costs one pass over the whole file.
    const bool utf8 = wholeFileIsUtf8(file);
    file.rewind();
    return utf8 ? Encoding::Utf8 : Encoding::Cp1251;
}

XmlSource::XmlSource(InputFile &file, Encoding encoding, bool verify)
    : file_(&file), encoding_(encoding), check_(verify)
{
    buffer_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(2 * kBlock, 2 * file.size() + 16)));
    std::size_t dropped;
    more(0, dropped);
    // The byte order mark is removed without adding to dropped_, so text offsets start after it.
    // checked_ is reset because the check in more counted positions that included the three mark
    // bytes.
    if (buffer_.starts_with("\xEF\xBB\xBF")) {
        buffer_.erase(0, 3);
        synced();
        checked_ = 0;
        check(atEnd_);
    }
}

// A view borrows the bytes and never checks them. dropped_ starts at offset so that offsetOf gives
// positions in the whole decoded text.
XmlSource::XmlSource(const char *data, std::size_t size, std::uint64_t offset, bool last)
    : check_(false), quiet_(true), data_(data), size_(size), dropped_(offset), atEnd_(last)
{
}

std::size_t XmlSource::dropPassed(std::size_t keep)
{
    // Bytes not yet checked (the start of a character that the next block
    // completes) stay, even when the reader has passed them.
    if (check_)
        keep = std::min(keep, checked_);
    if (keep > 0) {
        buffer_.erase(0, keep);
        dropped_ += keep;
        checked_ -= std::min(checked_, keep);
    }
    return keep;
}

bool XmlSource::more(std::size_t keep, std::size_t &dropped)
{
    dropped = 0;
    if (!file_) {
        if (!atEnd_)
            throw Unfinished();
        return false;
    }
    if (atEnd_)
        return false;
    dropped = dropPassed(keep);
    // Asking for at least the kept size makes the buffer at least double whenever an item outgrows
    // it: with 3 MiB kept, 3 MiB more are read.
    const std::size_t want = std::max(kBlock, buffer_.size());
    std::size_t n;
    if (encoding_ == Encoding::Utf8) {
        n = file_->appendTo(buffer_, want);
    } else {
        // n counts raw bytes, not converted ones, so the end is still seen as a read of zero.
        raw_.clear();
        n = file_->appendTo(raw_, want);
        text::appendCp1251AsUtf8(raw_, buffer_);
    }
    synced();
    // At the end, the check runs with last set, so a character cut short by the end of the file
    // becomes a fault instead of being held back.
    if (n == 0)
        atEnd_ = true;
    check(atEnd_);
    return n > 0;
}

bool XmlSource::moreUnchecked(std::size_t keep, std::size_t want, TaskCrew *crew, std::size_t &dropped)
{
    dropped = 0;
    if (atEnd_)
        return false;
    dropped = dropPassed(keep);
    want = std::max(want, buffer_.size());
    const std::uint64_t at = file_->offset();
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(want, bytesLeft()));
    std::size_t n = 0;
    const std::size_t threads = crew ? crew->size() : 1;
    // Threads are used only when each gets at least a block. For example, 10 MiB on 4 threads
    // gives 2.5 MiB slices, and the last slice takes what remains after three.
    if (threads > 1 && length >= threads * kBlock) {
        // Slices read at once by threads of their own: copying from the
        // file cache is the most of the time.
        const std::size_t old = buffer_.size();
        buffer_.resize(old + length);
        const std::size_t slice = length / threads;
        std::vector<std::size_t> got(threads, 0);
        std::vector<int> errors(threads, 0);
        auto work = [&](std::size_t k) {
            const std::size_t begin = k * slice;
            const std::size_t size = k + 1 == threads ? length - begin : slice;
            while (got[k] < size) {
                const ssize_t r = file_->readAt(buffer_.data() + old + begin + got[k], size - got[k],
                                                at + begin + got[k]);
                if (r < 0 && errno == EINTR)
                    continue;
                if (r <= 0) {
                    errors[k] = r < 0 ? errno : 0;
                    break;
                }
                got[k] += static_cast<std::size_t>(r);
            }
        };
        crew->run(threads, work);
        // What was read up to the first slice cut short (a file that shrank).
        for (std::size_t k = 0; k < threads; ++k) {
            if (errors[k] != 0)
                throw DataSetError("Cannot read file " + file_->fileName() + ": " + std::strerror(errors[k]));
            n += got[k];
            // A short slice ends the count. Bytes of later slices would follow a gap, so the
            // resize drops them, and the file position is set just past what was kept.
            if (got[k] < (k + 1 == threads ? length - k * slice : slice))
                break;
        }
        buffer_.resize(old + n);
        file_->seek(at + n);
    } else {
        // A block at a time: the copy is quicker from the file cache than in one go.
        while (n < want) {
            const std::size_t got = file_->appendTo(buffer_, std::min(kBlock, want - n));
            if (got == 0)
                break;
            n += got;
        }
    }
    synced();
    // No check runs here; checked_ stays where it is until markChecked or checkRest.
    if (n == 0)
        atEnd_ = true;
    return n > 0;
}

std::uint64_t XmlSource::bytesLeft() const noexcept
{
    if (!file_)
        return 0;
    return file_->size() > file_->offset() ? file_->size() - file_->offset() : 0;
}

// Uses ever slower paths: 16 and then 8 printable ASCII bytes at a time, runs of two-byte
// characters, then a full decode of one character. On a fault, checkedUpto and Fault::at are both
// the start of the bad character.
XmlSource::Fault XmlSource::firstFault(const char *text, std::size_t from, std::size_t size, bool last,
                                       std::size_t &checkedUpto) noexcept
{
    const auto *begin = reinterpret_cast<const unsigned char *>(text);
    const auto *p = begin + from;
    const auto *end = begin + size;
    const auto fault = [&](Fault::Kind kind, unsigned byte = 0) {
        checkedUpto = static_cast<std::size_t>(p - begin);
        return Fault{kind, checkedUpto, byte};
    };
    while (p < end) {
#if defined(__SSE2__)
        // Sixteen bytes at a time: on to the first that is not printable ASCII.
        if (end - p >= 16) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // Signed: bytes from 0x80 on count as below 0x20 too.
            const int mask = _mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)));
            if (mask == 0) {
                p += 16;
                continue;
            }
            p += __builtin_ctz(static_cast<unsigned>(mask));
        }
#endif
        // Eight plain characters (printable ASCII) at a time.
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            constexpr std::uint64_t ones = 0x0101010101010101ULL;
            constexpr std::uint64_t highs = 0x8080808080808080ULL;
            // Subtracting 0x20 wraps any byte below 0x20 to 0x80 or more; for example 0x0A becomes
            // 0xEA. The OR with w catches bytes already at 0x80 or above, so the test passes only
            // when all eight bytes are in 0x20..0x7F.
            if (((w | (w - ones * 0x20)) & highs) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x80) {
            ++p;
            continue;
        }
        // Runs of two-byte characters (Cyrillic) quickly.
        if (c >= 0xC2 && c <= 0xDF && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            p += 2;
            while (end - p >= 2 && p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80)
                p += 2;
            continue;
        }
        if (c < 0x80) {
            if (c != '\t' && c != '\n' && c != '\r')
                return fault(Fault::Control, c);
            ++p;
            continue;
        }
        // A stray continuation byte, or a byte from 0xF8 up, gives 0 and fails below as NotUtf8.
        std::size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        // checkedUpto stays on the lead byte, so the next check decodes the whole character.
        if (static_cast<std::size_t>(end - p) <= extra && !last)
            break; // the rest of the sequence comes with the next block
        // The lead byte keeps 0x1F, 0x0F or 0x07 of its bits. E2 82 AC gives (0x2 << 12) | (0x02
        // << 6) | 0x2C = 0x20AC.
        std::uint32_t cp = c & (0x3Fu >> extra);
        bool ok = extra > 0 && static_cast<std::size_t>(end - p) > extra;
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            ok = (p[k] & 0xC0) == 0x80;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        const std::uint32_t min = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
        // This refuses overlong forms, values past U+10FFFF, UTF-16 surrogates, and a sequence
        // that the end of the last text cut short (ok is false).
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return fault(Fault::NotUtf8);
        if (cp == 0xFFFE || cp == 0xFFFF)
            return fault(Fault::NotAllowed);
        p += extra + 1;
    }
    checkedUpto = static_cast<std::size_t>(p - begin);
    return {};
}

void XmlSource::check(bool last)
{
    if (!check_)
        return;
    std::size_t upto;
    const Fault fault = firstFault(buffer_.data(), checked_, buffer_.size(), last, upto);
    switch (fault.kind) {
    case Fault::None:
        break;
    // fail never returns, so no case falls through.
    case Fault::Control:
        fail("the control character " + std::to_string(fault.byte) + " is not allowed in XML", dropped_ + fault.at);
    case Fault::NotUtf8:
        fail("bytes that are not UTF-8", dropped_ + fault.at);
    case Fault::NotAllowed:
        fail("a character that XML does not allow", dropped_ + fault.at);
    }
    // When a character is held back at the end, upto stops before it, and the next check starts
    // there.
    checked_ = upto;
}

void XmlSource::fail(const std::string &what, std::uint64_t offset)
{
    if (quiet_ || !file_)
        throw Refused();
    throw DataSetError("Cannot read data file " + file_->fileName() + ": " + where(offset) + ": " + what);
}

std::string XmlSource::where(std::uint64_t target)
{
    std::uint64_t line = 1;
    std::uint64_t column = 1;
    try {
        file_->rewind();
        XmlSource again(*file_, encoding_, false);
        std::uint64_t seen = 0;
        for (;;) {
            // The count goes only as far as the target. Passing the whole buffer as keep to more
            // drops everything already counted, so memory stays near one block.
            const std::size_t upto =
                static_cast<std::size_t>(std::min<std::uint64_t>(again.size(), target - seen));
            const char *b = again.data();
            for (std::size_t i = 0; i < upto; ++i) {
                if (b[i] == '\n') {
                    ++line;
                    column = 1;
                } else if ((static_cast<unsigned char>(b[i]) & 0xC0) != 0x80) {
                    ++column;
                }
            }
            seen += upto;
            std::size_t dropped;
            if (seen >= target || !again.more(again.size(), dropped))
                break;
        }
    } catch (const DataSetError &) {
        // Reading again failed: say what is known.
        return "byte " + std::to_string(target + 1);
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace engine
