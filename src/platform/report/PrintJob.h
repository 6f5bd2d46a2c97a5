#pragma once

// One print job: pages of a report document go to a printer as they come,
// those outside the page range of the printer settings skipped.

#include "platform/report/PrinterSettings.h"

#include <QPainter>

#include <functional>
#include <memory>

class QPrinter;

namespace platform {

class ReportDocument;

class PrintJob {
public:
    using Configure = std::function<void(QPrinter &)>;

    PrintJob(const PrinterSettings &settings, Configure configure);
    ~PrintJob();
    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    // Prints page `page` (0-based) of `document` when the range takes it.
    void printPage(const ReportDocument &document, int page);
    // Drops what was sent and begins a new job.
    void restart();
    // Stops the job; nothing of it is printed.
    void abort();
    // Ends the job and sends it. Returns whether a page was printed.
    bool finish();

    int pagesPrinted() const { return m_pagesPrinted; }

private:
    void newPrinter();

    PrinterSettings m_settings;
    Configure m_configure;
    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    int m_pagesPrinted = 0;
};

} // namespace platform
