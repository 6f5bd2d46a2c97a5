/*
 * Lays out the pages of a report run into a ReportDocument, a slice at a time, resuming from where
 * the previous slice stopped. The constructor notes the first band of each kind. step() starts the
 * walk, or starts it again when the data source has changed, then loops: it opens a page, prints
 * detail bands while they fit above the footer, and moves the source on. start() handles a source
 * with no records by producing at most one page whose detail band has blank data. printBand()
 * either hands the document a reference to the current record, once referToRecords() has set that
 * up, or adds the band's texts element by element. m_position, m_page and m_pageOpen carry over
 * between slices, so a slice can stop in the middle of a page.
 */
#include "platform/report/ReportRun.h"

#include "platform/report/Report.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportDataSource.h"
#include "platform/report/ReportElement.h"
#include "platform/report/ReportRecordTexts.h"

#include <QElapsedTimer>
#include <QLocale>

#include <cmath>

namespace platform {

namespace {

// The locale's long time format without its time zone: hours, minutes and
// seconds, as the system's long time is understood on paper.
QString longTimeFormat(const QLocale &locale)
{
    // Quote characters toggle a literal section, so only a 't' outside quotes (Qt's time-zone
    // letter) is dropped; simplified() then removes the spaces left around it, e.g. "HH:mm:ss t"
    // becomes "HH:mm:ss".
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        result += c;
    }
    return result.simplified();
}

} // namespace

QString reportDateTimeText(const QDateTime &moment)
{
    const QLocale locale = QLocale::system();
    QString text = locale.toString(moment.date(), QLocale::ShortFormat);
    // The time is added only when it is not exactly 00:00:00.000, so a moment at midnight prints
    // as the date alone.
    if (moment.time().msecsSinceStartOfDay() != 0)
        text += QLatin1Char(' ') + locale.toString(moment.time(), longTimeFormat(locale));
    return text;
}

ReportRun::ReportRun(const Report &report, ReportDocument &document)
    : m_report(report), m_document(document), m_source(report.dataSource()),
      m_bands(report.bands())
{
    for (int i = 0; i < m_bands.size(); ++i) {
        // Any kind other than PageHeader or Detail fills the footer slot; because of the slot < 0
        // test only the first band of each kind is kept.
        int &slot = m_bands[i]->kind() == BandKind::PageHeader ? m_header
                    : m_bands[i]->kind() == BandKind::Detail   ? m_detail
                                                               : m_footer;
        if (slot < 0)
            slot = i;
    }
}

int ReportRun::progress() const
{
    if (m_state == State::Complete)
        return 100;
    // Integer percentage, e.g. 37 of 200 records gives 3700 / 200 = 18; it is 0 while the record
    // count is zero.
    return m_total > 0 ? int(m_done * 100 / m_total) : 0;
}

void ReportRun::start()
{
    m_pageOpen = false;
    m_page = 0;
    m_done = 0;
    m_total = 0;
    m_detailByReference = false;
    // The run is empty when there is no source, the source is inactive, or it is already at eof
    // after first(); m_total is read only after first().
    bool empty = !m_source || !m_source->isActive();
    if (!empty) {
        m_source->first();
        m_total = m_source->recordCount();
        empty = m_source->eof();
        if (!empty)
            referToRecords();
    }
    if (empty) {
        m_state = State::Complete;
        // The state is Complete before this page is printed, so an empty run gives at most this
        // one page, closed with last = true.
        if (m_report.printIfEmpty()) {
            beginPage();
            if (m_detail >= 0)
                printBand(m_detail, m_position, true);
            endPage(true);
        }
        return;
    }
    m_state = State::Running;
}

void ReportRun::beginPage()
{
    m_pageOpen = true;
    ++m_page;
    m_position = m_report.page().topMargin;
    // From page 2 on the header is always printed; on page 1 only when firstPageHeader() allows
    // it. The detail position starts below the header's rounded height.
    if (m_header >= 0 && (m_page > 1 || m_report.firstPageHeader())) {
        printBand(m_header, m_position, false);
        m_position += std::round(m_bands[m_header]->height());
    }
}

void ReportRun::endPage(bool last)
{
    m_pageOpen = false;
    if (m_footer >= 0 && (!last || m_report.lastPageFooter())) {
        const PageSetup &page = m_report.page();
        // The footer sits at a fixed distance from the foot of the sheet, whatever m_position is,
        // e.g. length 2970, bottom margin 100, height 50 gives top 2820.
        printBand(m_footer, page.length - page.bottomMargin - m_bands[m_footer]->height(), false);
    }
    m_document.endPage();
}

void ReportRun::referToRecords()
{
    std::shared_ptr<const ReportRecordTexts> texts = m_source->recordTexts();
    if (!texts || m_detail < 0)
        return;
    std::vector<int> fields;
    for (const ReportElement *element : m_bands[m_detail]->elements()) {
        // One element that is not a DataText leaves the band printed element by element; nothing
        // is handed to the document.
        if (element->kind() != ReportElement::Kind::DataText)
            return;
        // The field numbers follow the band's element order, one per element.
        fields.push_back(texts->fieldNumber(element->dataField()));
    }
    m_document.setRecordTexts(std::move(texts), m_detail, std::move(fields));
    m_detailByReference = true;
}

void ReportRun::printBand(int index, double top, bool blankData)
{
    // A blank-data print always takes the element path, so the empty run's page shows empty texts
    // even when records are referenced.
    if (index == m_detail && m_detailByReference && !blankData) {
        m_document.addRecordBand(index, top, m_source->recordNumber());
        return;
    }
    m_document.beginBand(index, top);
    for (const ReportElement *element : m_bands[index]->elements()) {
        switch (element->kind()) {
        case ReportElement::Kind::Label:
            m_document.addText(element->caption());
            break;
        case ReportElement::Kind::DataText:
            m_document.addText(blankData || !m_source ? QString()
                                                      : m_source->text(element->dataField()));
            break;
        case ReportElement::Kind::SystemData:
            // Any system data other than PageNumber prints the current date and time after the
            // element's own text.
            m_document.addText(element->text()
                               + (element->systemData() == ReportElement::SystemData::PageNumber
                                      ? QString::number(m_page)
                                      : reportDateTimeText(QDateTime::currentDateTime())));
            break;
        }
    }
}

void ReportRun::stop()
{
    // Only a running run is stopped; going back to NotStarted makes the next step() call start()
    // again from the first record.
    if (m_state != State::Running)
        return;
    m_state = State::NotStarted;
    m_source->settle();
}

bool ReportRun::step(std::chrono::milliseconds budget)
{
    QElapsedTimer clock;
    clock.start();
    m_restarted = false;
    if (m_state == State::NotStarted) {
        start();
    } else if (m_state == State::Running && m_source->changedSinceFirst()) {
        m_document.clear();
        m_restarted = true;
        start();
    }

    const PageSetup &page = m_report.page();
    const double footerTop = page.length - page.bottomMargin
                             - (m_footer >= 0 ? m_bands[m_footer]->height() : 0.0);
    const double detailHeight = m_detail >= 0 ? m_bands[m_detail]->height() : 0.0;
    // The position moves by the rounded height, while the fit test below compares against the
    // unrounded height.
    const double advance = std::round(detailHeight);
    // Captured at entry: a step that begins with no pages returns as soon as its first page
    // closes, so that page can be shown early.
    const bool firstPagePending = m_document.pageCount() == 0;

    for (unsigned n = 1; m_state == State::Running; ++n) {
        if (!m_pageOpen)
            beginPage();
        // Checked after beginPage() so the last page is always closed with last = true. A new page
        // is opened only after a page break, and a page breaks only while a record remains.
        if (m_source->eof()) {
            endPage(true);
            m_state = State::Complete;
            break;
        }
        // The page ends when the room left above the footer is smaller than one detail band, e.g.
        // footerTop 2820, position 2800, height 40: 20 < 40.
        if (footerTop - m_position < detailHeight) {
            endPage(false);
            // The first page shows as soon as it is complete.
            if (firstPagePending)
                break;
            continue;
        }
        if (m_detail >= 0)
            printBand(m_detail, m_position, false);
        m_position += advance;
        ++m_done;
        m_source->next();
        // The clock is read only every 64 records, so a slice can overrun its budget by up to 63
        // records.
        if (n % 64 == 0 && clock.elapsed() >= budget.count())
            break;
    }
    return m_state == State::Complete;
}

} // namespace platform
