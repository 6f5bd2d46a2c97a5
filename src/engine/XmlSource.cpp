#include "engine/XmlSource.h"

#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/Text.h"

#include <algorithm>
#include <cctype>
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
            while (back < 3 && back < block.size() &&
                   (static_cast<unsigned char>(block[block.size() - 1 - back]) & 0xC0) == 0x80)
                ++back;
            if (back < block.size() && (static_cast<unsigned char>(block[block.size() - 1 - back]) & 0x80))
                cut = block.size() - 1 - back;
        }
        if (!text::isValidUtf8(std::string_view(block).substr(0, cut)))
            return false;
        carry = block.substr(cut);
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
    const bool utf8 = wholeFileIsUtf8(file);
    file.rewind();
    return utf8 ? Encoding::Utf8 : Encoding::Cp1251;
}

XmlSource::XmlSource(InputFile &file, Encoding encoding) : file_(file), encoding_(encoding)
{
    buffer_.reserve(2 * kBlock);
    more();
    if (buffer_.starts_with("\xEF\xBB\xBF"))
        buffer_.erase(0, 3);
}

bool XmlSource::more()
{
    if (atEnd_)
        return false;
    std::size_t n;
    if (encoding_ == Encoding::Utf8) {
        n = file_.appendTo(buffer_, kBlock);
    } else {
        raw_.clear();
        n = file_.appendTo(raw_, kBlock);
        text::appendCp1251AsUtf8(raw_, buffer_);
    }
    if (n == 0)
        atEnd_ = true;
    return n > 0;
}

void XmlSource::consume(std::size_t n)
{
    const std::string_view dropped(buffer_.data(), n);
    const auto lines = static_cast<std::uint64_t>(std::count(dropped.begin(), dropped.end(), '\n'));
    if (lines > 0) {
        linesDropped_ += lines;
        columnDropped_ = n - dropped.rfind('\n') - 1;
    } else {
        columnDropped_ += n;
    }
    buffer_.erase(0, n);
}

std::string XmlSource::where(std::size_t pos) const
{
    const std::string_view before(buffer_.data(), std::min(pos, buffer_.size()));
    const auto lines = static_cast<std::uint64_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lastNl = before.rfind('\n');
    const std::size_t column =
        lastNl == std::string_view::npos ? columnDropped_ + before.size() : before.size() - lastNl - 1;
    return "line " + std::to_string(linesDropped_ + lines + 1) + ", column " + std::to_string(column + 1);
}

} // namespace engine
