#include "platform/report/PrintJob.h"

#include "platform/report/PageRenderer.h"
#include "platform/report/ReportDocument.h"

#include <QPrinter>

#include <stdexcept>

namespace platform {

PrintJob::PrintJob(const PrinterSettings &settings, Configure configure)
    : m_settings(settings), m_configure(std::move(configure))
{
    newPrinter();
}

PrintJob::~PrintJob()
{
    if (m_painter.isActive())
        abort();
}

void PrintJob::newPrinter()
{
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_configure(*m_printer);
    m_pagesPrinted = 0;
}

void PrintJob::printPage(const ReportDocument &document, int page)
{
    if (!m_settings.includes(page + 1))
        return;
    if (!m_painter.isActive()) {
        if (!m_painter.begin(m_printer.get()))
            throw std::runtime_error("Printing could not be started.");
    } else if (!m_printer->newPage()) {
        throw std::runtime_error("Printing failed.");
    }
    m_painter.resetTransform();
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
        m_printer->abort();
        m_painter.end();
    }
    m_pagesPrinted = 0;
}

bool PrintJob::finish()
{
    if (!m_painter.isActive())
        return false;
    return m_painter.end();
}

} // namespace platform
