/*
 * Supplies an in-memory report data source, a three-band report and a pixel counter for rendered
 * pages. FakeSource keeps rows of text behind a cursor: fill() or setRows() loads them, first()
 * rewinds and clears the changed flag, next() advances until the last row, and text() reads the
 * current row by field name. Its public flags let a test make the source inactive, make first()
 * throw, or mark the data as changed during a run, while firstCalls counts rewinds. TestReport
 * lays out header, footer and detail bands through element(), which turns pixel geometry into
 * tenths of a millimetre. darkPixels then measures what a renderer drew inside a region given in
 * those tenths.
 */
#pragma once

// Shared pieces of the report tests: an in-memory data source and a small
// report whose bands have the heights of the search-result report.

#include "platform/report/Report.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportElement.h"

#include <QImage>
#include <QRectF>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace reporttest {

class FakeSource : public platform::ReportDataSource {
public:
    // The default names differ in case from the fields the detail elements ask for, which text()
    // still matches.
    explicit FakeSource(QStringList fields = {QStringLiteral("Name"), QStringLiteral("Code"),
                                              QStringLiteral("Note")})
        : m_fields(std::move(fields))
    {
    }

    // Records of `count` rows whose fields read "<field><row>", e.g. "Name7".
    void fill(int count)
    {
        // Leaves the cursor and eof as they were, so new rows are only read from the start after
        // the next first().
        m_rows.clear();
        for (int r = 0; r < count; ++r) {
            QStringList row;
            for (const QString &field : std::as_const(m_fields))
                row << field + QString::number(r + 1);
            m_rows.push_back(row);
        }
    }
    // Values map to the field names by position; a row shorter than the field list reads empty for
    // the missing fields.
    void setRows(std::vector<QStringList> rows) { m_rows = std::move(rows); }

    // Reported by isActive(); the run tests expect an inactive source never to be rewound.
    bool active = true;
    // When set, first() counts the call and then throws before resetting the cursor or the changed
    // flag.
    bool failOnFirst = false;
    // Reported by changedSinceFirst() and cleared by each first() that succeeds.
    bool changed = false;
    int firstCalls = 0;

    int current() const { return m_current; }

    bool isActive() const override { return active; }
    void first() override
    {
        // Counted before the possible throw, so a failing rewind still counts.
        ++firstCalls;
        if (failOnFirst)
            throw std::runtime_error("Table1: Field 'Nsa_famili' must have a value");
        changed = false;
        m_current = 0;
        // With no rows the source is at eof at once, so a run sees an empty result.
        m_eof = m_rows.empty();
    }
    void next() override
    {
        // The cursor never moves past the last row: at the last row next() only sets eof, so after
        // a full pass current() is the last index, e.g. 49 for 50 rows.
        if (m_current + 1 < int(m_rows.size()))
            ++m_current;
        else
            m_eof = true;
    }
    bool eof() const override { return m_eof; }
    int recordCount() const override { return int(m_rows.size()); }
    // Compares names case-insensitively; an unknown field returns an empty string without touching
    // the rows, but a known one reads the row under the cursor through at(), which throws
    // std::out_of_range when there are no rows.
    QString text(const QString &fieldName) const override
    {
        for (int i = 0; i < m_fields.size(); ++i)
            if (m_fields[i].compare(fieldName, Qt::CaseInsensitive) == 0)
                return m_rows.at(std::size_t(m_current)).value(i);
        return QString();
    }
    bool changedSinceFirst() const override { return changed; }

private:
    QStringList m_fields;
    std::vector<QStringList> m_rows;
    int m_current = 0;
    // Starts true, so before first() the source reads as already at its end.
    bool m_eof = true;
};

// Converts each pixel measure with pixelsToTenths and gives every element the same bold Times New
// Roman font with word wrap on; only size, position, autoSize and alignment vary.
inline platform::ElementLayout element(int left, int top, int width, int height, bool autoSize,
                                       Qt::Alignment alignment = Qt::AlignLeft)
{
    platform::ElementLayout layout;
    layout.left = platform::pixelsToTenths(left);
    layout.top = platform::pixelsToTenths(top);
    layout.width = platform::pixelsToTenths(width);
    layout.height = platform::pixelsToTenths(height);
    layout.font.family = QStringLiteral("Times New Roman");
    layout.font.pointSize = 9.75; // 13 pixels high
    layout.font.bold = true;
    layout.autoSize = autoSize;
    layout.wordWrap = true;
    layout.alignment = alignment;
    return layout;
}

// A report with a page header (a caption, "Лист " and the page number, the
// date and time), a detail band of three data texts and an empty footer, on
// A4 with 10 mm margins; band heights 131, 23 and 26 pixels.
struct TestReport {
    platform::Report report{QStringLiteral("TestReport")};
    // Kept so tests can reach bands and elements after construction, e.g. to change the caption
    // between steps of a run.
    platform::ReportBand *header;
    platform::ReportBand *detail;
    platform::ReportBand *footer;
    platform::ReportElement *caption;
    platform::ReportElement *pageNumber;
    platform::ReportElement *dateTime;

    TestReport()
    {
        using platform::ReportElement;
        report.setTitle(QStringLiteral("Тестовый отчет"));
        // Bands are created in the order header, footer, detail; the run tests index bands in that
        // same order as 0, 1 and 2.
        header = new platform::ReportBand(&report, QStringLiteral("Header"),
                                          platform::BandKind::PageHeader,
                                          platform::pixelsToTenths(131));
        footer = new platform::ReportBand(&report, QStringLiteral("Footer"),
                                          platform::BandKind::PageFooter,
                                          platform::pixelsToTenths(26));
        detail = new platform::ReportBand(&report, QStringLiteral("Detail"),
                                          platform::BandKind::Detail,
                                          platform::pixelsToTenths(23));
        // Only the bottom edge is set, drawing a rule under the header.
        platform::BandFrame rule;
        rule.bottom = true;
        header->setFrame(rule);
        // Header elements are created as caption, page number, date and time; the run tests read
        // element 0 as the caption and element 1 as the page number.
        caption = new ReportElement(header, QStringLiteral("Caption"), ReportElement::Kind::Label,
                                    element(6, 58, 67, 16, true), QStringLiteral("Условие"));
        // The text is the prefix that the page number follows, giving texts like "Лист 1".
        pageNumber = new ReportElement(header, QStringLiteral("PageNumber"),
                                       ReportElement::Kind::SystemData,
                                       element(634, 6, 75, 16, true), QStringLiteral("Лист "));
        dateTime = new ReportElement(header, QStringLiteral("DateTime"),
                                     ReportElement::Kind::SystemData, element(493, 6, 66, 16, true));
        dateTime->setSystemData(ReportElement::SystemData::DateTime);
        // A data text's text names the source field it shows; "name" and "CODE" rely on the source
        // matching names without regard to case.
        new ReportElement(detail, QStringLiteral("NameText"), ReportElement::Kind::DataText,
                          element(6, 3, 61, 16, true), QStringLiteral("name"));
        new ReportElement(detail, QStringLiteral("CodeText"), ReportElement::Kind::DataText,
                          element(134, 3, 26, 16, false, Qt::AlignHCenter), QStringLiteral("CODE"));
        new ReportElement(detail, QStringLiteral("NoteText"), ReportElement::Kind::DataText,
                          element(541, 3, 56, 16, false), QStringLiteral("Note"));
    }
};

// How many pixels of `tenths` (tenths of a millimetre on the sheet) are dark
// on a page rendered at `pixelsPerTenth` pixels to the tenth of a millimetre.
inline int darkPixels(const QImage &image, const QRectF &tenths, double pixelsPerTenth = 1.0)
{
    // Scales the region from tenths to pixels, rounds it outward to whole pixels with
    // toAlignedRect, and clips it to the image so pixel() is never called outside it.
    const QRect r = QRectF(tenths.x() * pixelsPerTenth, tenths.y() * pixelsPerTenth,
                           tenths.width() * pixelsPerTenth, tenths.height() * pixelsPerTenth)
                        .toAlignedRect()
                        .intersected(image.rect());
    int dark = 0;
    // The bounds are inclusive because QRect's bottom() and right() are the last row and column
    // inside the rectangle.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

} // namespace reporttest
