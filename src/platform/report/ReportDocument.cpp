/*
 * Stores the pages of a run compactly: page p is the span of entries from m_pageStarts[p] up to
 * m_pageStarts[p + 1]. A text entry points at its band's element texts, packed one after another
 * in a chunk of UTF-16 units. A record entry stands for a run of consecutive records of one band,
 * evenly spaced down the page, whose texts are read later through the shared ReportRecordTexts.
 * Building goes through beginBand() followed by addText() for each element, addRecordBand() for
 * record bands, and endPage() to close each page; band() and text() read the result back.
 */
#include "platform/report/ReportDocument.h"

#include <algorithm>

namespace platform {

// A text in a chunk is its length followed by its characters. Lengths below
// 0xFFFF take one unit; longer ones are 0xFFFF and the length in two more.
namespace {

// Marks a length too big for one unit; a length of exactly 0xFFFF is written this way too.
constexpr char16_t kLongLength = 0xFFFF;

// Reads the text at `pos` of `chunk`: sets `start` and `length` and returns
// the position after it, or 0 when the text would run past the chunk.
std::size_t readText(const ReportDocument::Chunk &chunk, std::size_t pos, std::size_t &start,
                     std::size_t &length)
{
    if (pos >= chunk.size())
        return 0;
    // Example: the units 0xFFFF, 0x0001 and 0x1170 give 0x11170, a length of 70000 starting three
    // units on.
    length = chunk[pos];
    start = pos + 1;
    if (length == kLongLength) {
        if (pos + 2 >= chunk.size())
            return 0;
        length = std::size_t(chunk[pos + 1]) << 16 | chunk[pos + 2];
        start = pos + 3;
    }
    // Written as a subtraction so that a huge length cannot wrap the sum; start never exceeds the
    // chunk's size here.
    if (length > chunk.size() - start)
        return 0;
    // A successful read ends at least one unit past pos and so is never 0, which leaves 0 free to
    // mean failure.
    return start + length;
}

} // namespace

ReportDocument::ReportDocument(std::shared_ptr<const ReportLayout> layout)
    : m_layout(std::move(layout))
{
}

int ReportDocument::bandCount(int page) const
{
    int count = 0;
    // A text entry is one printed band, and a record entry counts each record of its run.
    for (std::size_t i = m_pageStarts[std::size_t(page)]; i < m_pageStarts[std::size_t(page) + 1]; ++i)
        count += m_entries[i].records ? int(m_entries[i].count) : 1;
    return count;
}

ReportDocument::PrintedBand ReportDocument::band(int page, int index) const
{
    for (std::size_t i = m_pageStarts[std::size_t(page)]; i < m_pageStarts[std::size_t(page) + 1]; ++i) {
        const Entry &e = m_entries[i];
        // Text entries reuse first and count as the chunk index and the offset of their texts.
        if (!e.records) {
            if (index == 0)
                return {e.first, e.count, float(e.top), e.band};
            --index;
        } else if (std::uint32_t(index) < e.count) {
            // Example: in a run with top 50, step 8 and first record 100, index 2 lies at 66 and
            // prints record 102.
            return {0, 0, float(e.top + e.step * index), e.band, std::int64_t(e.first) + index};
        } else {
            index -= int(e.count);
        }
    }
    // An index past the page's bands yields chunk 0, offset 0, top 0 and band 0.
    return {0, 0, 0, 0};
}

QString ReportDocument::text(const PrintedBand &band, int element) const
{
    // Record bands read the element's field, mapped through m_recordFields, from the shared record
    // texts; a band or element with no mapping reads as empty.
    if (band.record >= 0) {
        if (!m_records || band.band >= m_recordFields.size()
            || std::size_t(element) >= m_recordFields[band.band].size())
            return QString();
        return m_records->text(std::uint32_t(band.record), m_recordFields[band.band][std::size_t(element)]);
    }
    const Chunk &chunk = m_chunks[band.chunk];
    std::size_t pos = band.offset, start = 0, length = 0;
    // Texts are stored in element order, so reaching element n means reading past the n texts
    // before it.
    for (int i = 0; i <= element; ++i)
        pos = readText(chunk, pos, start, length);
    return QString(reinterpret_cast<const QChar *>(chunk.data() + start), qsizetype(length));
}

ReportDocument::Chunk &ReportDocument::chunkFor(std::size_t units)
{
    // Writes stay within the capacity reserved, so a chunk's storage is never reallocated by them.
    if (!m_chunks.empty() && m_chunks.back().capacity() - m_chunks.back().size() >= units)
        return m_chunks.back();
    // The band being built moves along into the new chunk, so that its texts
    // stay together; the full chunk keeps its storage as it is.
    Entry &open = m_entries.back();
    Chunk fresh;
    if (!m_chunks.empty() && open.first == m_chunks.size() - 1) {
        Chunk &old = m_chunks.back();
        // Example: a band whose texts began at offset 4000 of a chunk now 4090 units long carries
        // 90 units over.
        const std::size_t carried = old.size() - open.count;
        // Big enough for the carried units plus the new text, even when together they exceed
        // kChunkSize.
        fresh.reserve(std::max(kChunkSize, carried + units));
        fresh.insert(fresh.end(), old.begin() + std::ptrdiff_t(open.count), old.end());
        old.resize(open.count);
    } else {
        fresh.reserve(std::max(kChunkSize, units));
    }
    m_chunks.push_back(std::move(fresh));
    open.first = std::uint32_t(m_chunks.size() - 1);
    open.count = 0;
    return m_chunks.back();
}

void ReportDocument::beginBand(int band, double top)
{
    // The entry's texts start where the last chunk ends; the very first band creates the first
    // chunk and points at its start.
    const bool none = m_chunks.empty();
    m_entries.push_back({top, 0, std::uint32_t(none ? 0 : m_chunks.size() - 1),
                         std::uint32_t(none ? 0 : m_chunks.back().size()), std::uint16_t(band), false});
    if (none)
        chunkFor(0);
}

void ReportDocument::setRecordTexts(std::shared_ptr<const ReportRecordTexts> texts, int band,
                                    std::vector<int> fields)
{
    // One record source serves every band, while each band keeps its own map from element to
    // field, indexed by band number.
    m_records = std::move(texts);
    if (m_recordFields.size() <= std::size_t(band))
        m_recordFields.resize(std::size_t(band) + 1);
    m_recordFields[std::size_t(band)] = std::move(fields);
}

void ReportDocument::addRecordBand(int band, double top, std::uint32_t record)
{
    // A record that follows the page's last record band on the next line
    // lengthens its run.
    if (m_entries.size() > m_pageStarts.back()) {
        Entry &last = m_entries.back();
        if (last.records && last.band == band && last.first + last.count == record) {
            // The second record fixes the spacing: tops 40 and 46 give a step of 6, and a third
            // record joins only at exactly 52.
            const double step = last.count == 1 ? top - last.top : last.step;
            if (last.top + step * last.count == top) {
                last.step = step;
                ++last.count;
                return;
            }
        }
    }
    m_entries.push_back({top, 0, record, 1, std::uint16_t(band), true});
}

void ReportDocument::addText(QStringView text)
{
    const auto length = std::size_t(text.size());
    // Room is reserved for the longest header of three units plus the characters, so a text is
    // never split across chunks.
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
    // The entry count after the page's last band is where the next page starts.
    m_pageStarts.push_back(std::uint32_t(m_entries.size()));
}

void ReportDocument::clear()
{
    m_entries.clear();
    m_chunks.clear();
    // m_pageStarts always begins with 0, the start of page 0.
    m_pageStarts.assign(1, 0);
    m_records.reset();
    m_recordFields.clear();
}

void ReportDocument::assign(std::vector<PrintedBand> bands, std::vector<Chunk> chunks,
                            std::vector<std::uint32_t> pageStarts)
{
    clear();
    m_entries.reserve(bands.size());
    // Every assigned band becomes a text entry at its chunk and offset; none of them become record
    // runs.
    for (const PrintedBand &b : bands)
        m_entries.push_back({double(b.top), 0, b.chunk, b.offset, b.band, false});
    m_chunks = std::move(chunks);
    m_pageStarts = std::move(pageStarts);
}

bool ReportDocument::isConsistent() const
{
    // band() and bandCount() index m_pageStarts and m_entries without checks, so the page bounds
    // must start at 0, end at the entry count and never decrease.
    if (m_pageStarts.empty() || m_pageStarts.front() != 0 || m_pageStarts.back() != m_entries.size())
        return false;
    for (std::size_t i = 1; i < m_pageStarts.size(); ++i)
        if (m_pageStarts[i] < m_pageStarts[i - 1])
            return false;
    for (const Entry &printed : m_entries) {
        if (printed.band >= m_layout->bands.size())
            return false;
        const std::size_t elements = m_layout->bands[printed.band].elements.size();
        // Record entries and bands without elements have no texts of their own to check.
        if (elements == 0 || printed.records)
            continue;
        if (printed.first >= m_chunks.size())
            return false;
        // A text entry's offset is kept in count, and each element needs a whole text inside the
        // chunk.
        std::size_t pos = printed.count, start = 0, length = 0;
        for (std::size_t i = 0; i < elements; ++i)
            if ((pos = readText(m_chunks[printed.first], pos, start, length)) == 0)
                return false;
    }
    return true;
}

std::size_t ReportDocument::memoryUsed() const
{
    // Capacities are counted rather than sizes, since capacity is what is allocated.
    std::size_t bytes = m_entries.capacity() * sizeof(Entry)
                        + m_pageStarts.capacity() * sizeof(std::uint32_t);
    for (const Chunk &chunk : m_chunks)
        bytes += chunk.capacity() * sizeof(char16_t);
    for (const std::vector<int> &fields : m_recordFields)
        bytes += fields.capacity() * sizeof(int);
    if (m_records)
        bytes += m_records->memoryUsed();
    return bytes;
}

} // namespace platform
