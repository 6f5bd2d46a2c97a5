#pragma once

// The pages of one run of a report, held compactly: each page is a range of
// printed bands, each printed band its band's number, its top on the sheet
// and the texts of its elements, which live in a pool of UTF-16 characters
// kept in large chunks (a band's texts always lie in one chunk). Drawing a
// page takes the layout and these texts.

#include "platform/report/ReportLayout.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class ReportDocument {
public:
    struct PrintedBand {
        std::uint32_t chunk;  // the pool chunk holding the band's texts
        std::uint32_t offset; // where in it the first element's text starts
        float top;            // tenths of a millimetre from the top of the sheet
        std::uint16_t band;   // index into the layout's bands
    };
    using Chunk = std::vector<char16_t>;

    // Characters a chunk takes before a new one is begun.
    static constexpr std::size_t kChunkSize = std::size_t(1) << 20;

    explicit ReportDocument(std::shared_ptr<const ReportLayout> layout);

    const ReportLayout &layout() const { return *m_layout; }
    std::shared_ptr<const ReportLayout> sharedLayout() const { return m_layout; }

    // Completed pages; a page being filled is not counted until endPage().
    int pageCount() const { return int(m_pageStarts.size()) - 1; }
    int bandCount(int page) const;
    const PrintedBand &band(int page, int index) const;
    // The text of element `element` of a printed band.
    QString text(const PrintedBand &band, int element) const;

    // Building, in order: beginBand, one addText per element of the band.
    void beginBand(int band, double top);
    void addText(QStringView text);
    void endPage();
    void clear();

    // The raw parts, for report files.
    const std::vector<PrintedBand> &printedBands() const { return m_bands; }
    const std::vector<Chunk> &chunks() const { return m_chunks; }
    const std::vector<std::uint32_t> &pageStarts() const { return m_pageStarts; }
    // Takes the raw parts as they are; the caller checks them with isConsistent().
    void assign(std::vector<PrintedBand> bands, std::vector<Chunk> chunks,
                std::vector<std::uint32_t> pageStarts);
    // Whether every index of the raw parts stays within its bounds.
    bool isConsistent() const;

    std::size_t memoryUsed() const;

private:
    Chunk &chunkFor(std::size_t units);

    std::shared_ptr<const ReportLayout> m_layout;
    std::vector<PrintedBand> m_bands;
    std::vector<Chunk> m_chunks;
    std::vector<std::uint32_t> m_pageStarts{0};
};

} // namespace platform
