#pragma once

// One print job: pages of a report document are drawn into a PDF file as
// they come (those outside the page range of the printer settings skipped).
// A finished job is that file, or goes to the printer queue as one job; an
// aborted one leaves nothing behind.

#include "platform/report/PrinterSettings.h"

#include <QPainter>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QPrinter;

namespace platform {

class ReportDocument;

class PrintJob {
public:
    // `queue` is the printer queue, unused when the settings name an output file.
    PrintJob(const PrinterSettings &settings, const QString &queue, const QString &title);
    ~PrintJob();
    PrintJob(const PrintJob &) = delete;
    PrintJob &operator=(const PrintJob &) = delete;

    // Prints page `page` (0-based) of `document` when the range takes it.
    void printPage(const ReportDocument &document, int page);
    // Drops what was printed so far and starts again.
    void restart();
    // Stops the job; nothing of it reaches the printer or the output file.
    void abort();
    // Ends the job and sends it. Returns whether a page was printed.
    bool finish();

    int pagesPrinted() const { return m_pagesPrinted; }

private:
    void newPrinter();
    QString fileName() const;

    PrinterSettings m_settings;
    QString m_queue;
    QString m_title;
    QTemporaryDir m_spool;
    std::unique_ptr<QPrinter> m_printer;
    QPainter m_painter;
    int m_pagesPrinted = 0;
};

} // namespace platform
