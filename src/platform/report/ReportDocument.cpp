#include "platform/report/ReportDocument.h"

#include <algorithm>

namespace platform {

// A text in a chunk is its length followed by its characters. Lengths below
// 0xFFFF take one unit; longer ones are 0xFFFF and the length in two more.
namespace {

constexpr char16_t kLongLength = 0xFFFF;

// Reads the text at `pos` of `chunk`: sets `start` and `length` and returns
// the position after it, or 0 when the text would run past the chunk.
std::size_t readText(const ReportDocument::Chunk &chunk, std::size_t pos, std::size_t &start,
                     std::size_t &length)
{
    if (pos >= chunk.size())
        return 0;
    length = chunk[pos];
    start = pos + 1;
    if (length == kLongLength) {
        if (pos + 2 >= chunk.size())
            return 0;
        length = std::size_t(chunk[pos + 1]) << 16 | chunk[pos + 2];
        start = pos + 3;
    }
    if (length > chunk.size() - start)
        return 0;
    return start + length;
}

} // namespace

ReportDocument::ReportDocument(std::shared_ptr<const ReportLayout> layout)
    : m_layout(std::move(layout))
{
}

int ReportDocument::bandCount(int page) const
{
    return int(m_pageStarts[std::size_t(page) + 1] - m_pageStarts[std::size_t(page)]);
}

const ReportDocument::PrintedBand &ReportDocument::band(int page, int index) const
{
    return m_bands[m_pageStarts[std::size_t(page)] + std::size_t(index)];
}

QString ReportDocument::text(const PrintedBand &band, int element) const
{
    const Chunk &chunk = m_chunks[band.chunk];
    std::size_t pos = band.offset, start = 0, length = 0;
    for (int i = 0; i <= element; ++i)
        pos = readText(chunk, pos, start, length);
    return QString(reinterpret_cast<const QChar *>(chunk.data() + start), qsizetype(length));
}

ReportDocument::Chunk &ReportDocument::chunkFor(std::size_t units)
{
    if (!m_chunks.empty() && m_chunks.back().capacity() - m_chunks.back().size() >= units)
        return m_chunks.back();
    // The band being built moves along into the new chunk, so that its texts
    // stay together.
    PrintedBand &open = m_bands.back();
    Chunk fresh;
    std::size_t carried = 0;
    if (!m_chunks.empty() && open.chunk == m_chunks.size() - 1) {
        Chunk &old = m_chunks.back();
        carried = old.size() - open.offset;
        fresh.reserve(std::max(kChunkSize, carried + units));
        fresh.insert(fresh.end(), old.begin() + std::ptrdiff_t(open.offset), old.end());
        old.resize(open.offset);
        old.shrink_to_fit();
    } else {
        fresh.reserve(std::max(kChunkSize, units));
    }
    m_chunks.push_back(std::move(fresh));
    open.chunk = std::uint32_t(m_chunks.size() - 1);
    open.offset = 0;
    return m_chunks.back();
}

void ReportDocument::beginBand(int band, double top)
{
    const bool none = m_chunks.empty();
    m_bands.push_back({std::uint32_t(none ? 0 : m_chunks.size() - 1),
                       std::uint32_t(none ? 0 : m_chunks.back().size()), float(top),
                       std::uint16_t(band)});
    if (none)
        chunkFor(0);
}

void ReportDocument::addText(QStringView text)
{
    const auto length = std::size_t(text.size());
    Chunk &chunk = chunkFor(length + 3);
    if (length < kLongLength) {
        chunk.push_back(char16_t(length));
    } else {
        chunk.push_back(kLongLength);
        chunk.push_back(char16_t(length >> 16));
        chunk.push_back(char16_t(length & 0xFFFF));
    }
    const auto *chars = reinterpret_cast<const char16_t *>(text.utf16());
    chunk.insert(chunk.end(), chars, chars + length);
}

void ReportDocument::endPage()
{
    m_pageStarts.push_back(std::uint32_t(m_bands.size()));
}

void ReportDocument::clear()
{
    m_bands.clear();
    m_chunks.clear();
    m_pageStarts.assign(1, 0);
}

void ReportDocument::assign(std::vector<PrintedBand> bands, std::vector<Chunk> chunks,
                            std::vector<std::uint32_t> pageStarts)
{
    m_bands = std::move(bands);
    m_chunks = std::move(chunks);
    m_pageStarts = std::move(pageStarts);
}

bool ReportDocument::isConsistent() const
{
    if (m_pageStarts.empty() || m_pageStarts.front() != 0 || m_pageStarts.back() != m_bands.size())
        return false;
    for (std::size_t i = 1; i < m_pageStarts.size(); ++i)
        if (m_pageStarts[i] < m_pageStarts[i - 1])
            return false;
    for (const PrintedBand &printed : m_bands) {
        if (printed.band >= m_layout->bands.size())
            return false;
        const std::size_t elements = m_layout->bands[printed.band].elements.size();
        if (elements == 0)
            continue;
        if (printed.chunk >= m_chunks.size())
            return false;
        std::size_t pos = printed.offset, start = 0, length = 0;
        for (std::size_t i = 0; i < elements; ++i)
            if ((pos = readText(m_chunks[printed.chunk], pos, start, length)) == 0)
                return false;
    }
    return true;
}

std::size_t ReportDocument::memoryUsed() const
{
    std::size_t bytes = m_bands.capacity() * sizeof(PrintedBand)
                        + m_pageStarts.capacity() * sizeof(std::uint32_t);
    for (const Chunk &chunk : m_chunks)
        bytes += chunk.capacity() * sizeof(char16_t);
    return bytes;
}

} // namespace platform
