#include "platform/report/ReportDocument.h"

#include <limits>
#include <stdexcept>

namespace platform {

// A text in the pool is its length followed by its characters. Lengths below
// 0xFFFF take one unit; longer ones are 0xFFFF and the length in two more.
namespace {
constexpr char16_t kLongLength = 0xFFFF;
}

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

std::size_t ReportDocument::skipText(std::size_t pos) const
{
    std::size_t length = m_pool[pos];
    if (length == kLongLength) {
        length = std::size_t(m_pool[pos + 1]) << 16 | m_pool[pos + 2];
        return pos + 3 + length;
    }
    return pos + 1 + length;
}

QString ReportDocument::text(const PrintedBand &band, int element) const
{
    std::size_t pos = band.textStart;
    for (int i = 0; i < element; ++i)
        pos = skipText(pos);
    std::size_t length = m_pool[pos];
    std::size_t start = pos + 1;
    if (length == kLongLength) {
        length = std::size_t(m_pool[pos + 1]) << 16 | m_pool[pos + 2];
        start = pos + 3;
    }
    return QString(reinterpret_cast<const QChar *>(m_pool.data() + start), qsizetype(length));
}

void ReportDocument::beginBand(int band, double top)
{
    if (m_pool.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("The report is too large to be held in memory.");
    m_bands.push_back({std::uint32_t(m_pool.size()), float(top), std::uint16_t(band)});
}

void ReportDocument::addText(QStringView text)
{
    const auto length = std::size_t(text.size());
    if (length < kLongLength) {
        m_pool.push_back(char16_t(length));
    } else {
        m_pool.push_back(kLongLength);
        m_pool.push_back(char16_t(length >> 16));
        m_pool.push_back(char16_t(length & 0xFFFF));
    }
    const auto *chars = reinterpret_cast<const char16_t *>(text.utf16());
    m_pool.insert(m_pool.end(), chars, chars + length);
}

void ReportDocument::endPage()
{
    m_pageStarts.push_back(std::uint32_t(m_bands.size()));
}

void ReportDocument::clear()
{
    m_bands.clear();
    m_pool.clear();
    m_pageStarts.assign(1, 0);
}

void ReportDocument::assign(std::vector<PrintedBand> bands, std::vector<char16_t> pool,
                            std::vector<std::uint32_t> pageStarts)
{
    m_bands = std::move(bands);
    m_pool = std::move(pool);
    m_pageStarts = std::move(pageStarts);
}

bool ReportDocument::checkText(std::size_t &pos) const
{
    if (pos >= m_pool.size())
        return false;
    std::size_t length = m_pool[pos];
    std::size_t start = pos + 1;
    if (length == kLongLength) {
        if (pos + 2 >= m_pool.size())
            return false;
        length = std::size_t(m_pool[pos + 1]) << 16 | m_pool[pos + 2];
        start = pos + 3;
    }
    if (length > m_pool.size() - start)
        return false;
    pos = start + length;
    return true;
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
        std::size_t pos = printed.textStart;
        const std::size_t elements = m_layout->bands[printed.band].elements.size();
        for (std::size_t i = 0; i < elements; ++i)
            if (!checkText(pos))
                return false;
    }
    return true;
}

std::size_t ReportDocument::memoryUsed() const
{
    return m_bands.capacity() * sizeof(PrintedBand) + m_pool.capacity() * sizeof(char16_t)
           + m_pageStarts.capacity() * sizeof(std::uint32_t);
}

} // namespace platform
