#pragma once

// The pages of one run of a report, held compactly. Each page is a list of
// printed bands, each its band's number, its top on the sheet and the texts
// of its elements. Texts that belong to the page (labels, page numbers,
// dates) live in a pool of UTF-16 characters kept in large chunks (a band's
// texts always lie in one chunk). A band that prints one record's fields
// holds only the record's number: its texts are read from the run's record
// provider when the page is drawn, and the record bands that follow one
// another down a page are held as one run of them. Drawing a page takes the
// layout and these texts.

#include "platform/report/ReportLayout.h"
#include "platform/report/ReportRecordTexts.h"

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
        std::int64_t record = -1; // a record band: the record's number, its texts read when drawn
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
    PrintedBand band(int page, int index) const;
    // The text of element `element` of a printed band.
    QString text(const PrintedBand &band, int element) const;

    // Building, in order: beginBand, one addText per element of the band;
    // or addRecordBand for a band of record texts.
    void beginBand(int band, double top);
    void addText(QStringView text);
    // Where the texts of record bands come from: `fields` gives, for each
    // element of band `band`, the provider's number of its field.
    void setRecordTexts(std::shared_ptr<const ReportRecordTexts> texts, int band, std::vector<int> fields);
    void addRecordBand(int band, double top, std::uint32_t record);
    void endPage();
    void clear();

    // The pool's chunks.
    const std::vector<Chunk> &chunks() const { return m_chunks; }
    // Takes the raw parts of a document of page texts only (a report file)
    // as they are; the caller checks them with isConsistent().
    void assign(std::vector<PrintedBand> bands, std::vector<Chunk> chunks,
                std::vector<std::uint32_t> pageStarts);
    // Whether every index of the raw parts stays within its bounds.
    bool isConsistent() const;

    std::size_t memoryUsed() const;

private:
    // A printed band of page texts, or a run of record bands, each `step`
    // below the one before.
    struct Entry {
        double top;
        double step;
        std::uint32_t first; // page texts: the chunk; records: the first record
        std::uint32_t count; // page texts: the offset in the chunk; records: how many
        std::uint16_t band;
        bool records;
    };

    Chunk &chunkFor(std::size_t units);

    std::shared_ptr<const ReportLayout> m_layout;
    std::vector<Entry> m_entries;
    std::vector<Chunk> m_chunks;
    std::vector<std::uint32_t> m_pageStarts{0}; // into m_entries
    std::shared_ptr<const ReportRecordTexts> m_records;
    std::vector<std::vector<int>> m_recordFields; // per layout band
};

} // namespace platform
