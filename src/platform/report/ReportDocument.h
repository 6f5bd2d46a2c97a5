#pragma once

// The pages of one run of a report, held compactly: each page is a range of
// printed bands, each printed band its band's number, its top on the sheet
// and the texts of its elements, which live in one shared pool of UTF-16
// characters. Drawing a page takes the layout and these texts.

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
        std::uint32_t textStart; // pool index of the first element's text
        float top;               // tenths of a millimetre from the top of the sheet
        std::uint16_t band;      // index into the layout's bands
    };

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
    const std::vector<char16_t> &pool() const { return m_pool; }
    const std::vector<std::uint32_t> &pageStarts() const { return m_pageStarts; }
    // Takes the raw parts as they are; the caller has checked them (see isConsistent()).
    void assign(std::vector<PrintedBand> bands, std::vector<char16_t> pool,
                std::vector<std::uint32_t> pageStarts);
    // Whether every index of the raw parts stays within its bounds.
    bool isConsistent() const;

    std::size_t memoryUsed() const;

private:
    // Position of the text after the one that starts at `pos`.
    std::size_t skipText(std::size_t pos) const;
    bool checkText(std::size_t &pos) const;

    std::shared_ptr<const ReportLayout> m_layout;
    std::vector<PrintedBand> m_bands;
    std::vector<char16_t> m_pool;
    std::vector<std::uint32_t> m_pageStarts{0};
};

} // namespace platform
