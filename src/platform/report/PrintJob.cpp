/*
 * Draws a report document's pages into a PDF file through a QPrinter and a QPainter. A finished
 * job is handed to the printer queue, or stays in place when the settings name an output file. The
 * painter begins only with the first page the range takes, so a job with no such page writes no
 * file. abort() and restart() end the painter and delete what it wrote, and restart() then sets up
 * a fresh printer.
 */
#include "platform/report/PrintJob.h"

#include "platform/report/CupsQueue.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/ReportDocument.h"

#include <QFile>
#include <QPageSize>
#include <QPrinter>

#include <stdexcept>

namespace platform {

// The printer's own engine sends whatever it has drawn once its painter
// ends, with no way to take a job back. So pages go to a PDF file first, and
// only a finished job reaches the queue.

PrintJob::PrintJob(const PrinterSettings &settings, const QString &queue, const QString &title)
    : m_settings(settings), m_queue(queue), m_title(title)
{
    newPrinter();
}

PrintJob::~PrintJob()
{
    // A job dropped while still drawing is aborted, so no partial file remains.
    if (m_painter.isActive())
        abort();
}

QString PrintJob::fileName() const
{
    // Without an output file, the PDF lives in the job's own temporary directory.
    return m_settings.outputFileName.isEmpty() ? m_spool.filePath(QStringLiteral("job.pdf"))
                                               : m_settings.outputFileName;
}

void PrintJob::newPrinter()
{
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(fileName());
    m_printer->setDocName(m_title);
    m_printer->setCreator(m_title);
    m_printer->setFullPage(true);
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    m_printer->setPageOrientation(m_settings.landscape ? QPageLayout::Landscape
                                                       : QPageLayout::Portrait);
    m_pagesPrinted = 0;
}

void PrintJob::printPage(const ReportDocument &document, int page)
{
    // The settings count pages from 1 and the document from 0: with a range of 2 to 3, document
    // pages 1 and 2 are printed.
    if (!m_settings.includes(page + 1))
        return;
    // The first page taken begins the painter, which opens the file; each later page asks the
    // printer for a new sheet instead.
    if (!m_painter.isActive()) {
        if (!m_painter.begin(m_printer.get()))
            throw std::runtime_error(
                QStringLiteral("Cannot write file %1").arg(fileName()).toStdString());
    } else if (!m_printer->newPage()) {
        throw std::runtime_error("Printing failed.");
    }
    // Each page starts from an untransformed painter, whatever the previous page's drawing left
    // set.
    m_painter.resetTransform();
    // Millimetres to device dots: at 1200 dots per inch the scale is about 47.24.
    PageRenderer::render(m_painter, document, page, m_printer->resolution() / 25.4);
    ++m_pagesPrinted;
}

void PrintJob::restart()
{
    abort();
    newPrinter();
}

void PrintJob::abort()
{
    if (m_painter.isActive()) {
        m_painter.end();
        QFile::remove(fileName());
    }
    m_pagesPrinted = 0;
}

bool PrintJob::finish()
{
    // If no page was taken by the range, nothing was begun, so nothing is sent and false comes
    // back.
    if (!m_painter.isActive())
        return false;
    if (!m_painter.end())
        throw std::runtime_error(QStringLiteral("Cannot write file %1").arg(fileName()).toStdString());
    if (m_settings.outputFileName.isEmpty()) {
        // The spooled PDF goes to the queue as one job and is then removed; a named output file is
        // kept instead.
        CupsQueue::submit(m_queue, fileName(), m_title, m_settings);
        QFile::remove(fileName());
    }
    return true;
}

} // namespace platform
