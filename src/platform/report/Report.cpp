/*
 * Drives a report's runs on the calling thread. preview() and print() each take a layout snapshot,
 * let a SliceDriver call a step of about kSliceMilliseconds over and over, and wait in a local
 * event loop until the run ends, fails, or is closed or cancelled. m_running is set for the length
 * of either call by a scoped rollback, which keeps a second run from starting, and the guarded
 * m_preview tracks the single preview window. A failure caught by the driver is rethrown only
 * after the run is stopped and the window or print job is cleaned up. printerSetup() carries the
 * printer settings into the system print dialog and back.
 */
#include "platform/report/Report.h"

#include "platform/report/CupsQueue.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/PrintDialogLimits.h"
#include "platform/report/PrintJob.h"
#include "platform/report/PrintProgressDialog.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRun.h"
#include "platform/report/SliceDriver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopedValueRollback>

namespace platform {

namespace {

Report::PrintDialogInterceptor &printDialogInterceptor()
{
    // One interceptor is shared by every Report, held in a function-local static.
    static Report::PrintDialogInterceptor instance;
    return instance;
}

constexpr std::chrono::milliseconds kSlice{Report::kSliceMilliseconds};

} // namespace

Report::Report(const QString &name, QObject *parent) : QObject(parent)
{
    setObjectName(name);
}

Report::~Report()
{
    // The preview window has no parent, so the report deletes it if it is still open; a window
    // already gone has left the guarded pointer null.
    delete m_preview.data();
}

PreviewWindow *Report::previewWindow() const
{
    return m_preview.data();
}

void Report::setPrintDialogInterceptor(PrintDialogInterceptor interceptor)
{
    printDialogInterceptor() = std::move(interceptor);
}

std::shared_ptr<const ReportLayout> Report::layoutSnapshot() const
{
    // The page and each band's layout are copied by value once per run, so the document does not
    // follow later changes to the bands.
    auto layout = std::make_shared<ReportLayout>();
    layout->page = m_page;
    for (const ReportBand *band : m_bands)
        layout->bands.push_back(band->layout());
    return layout;
}

void Report::preview()
{
    // A second preview while one is open, or a preview during printing, returns at once.
    if (m_running || m_preview)
        return;
    const QScopedValueRollback running(m_running, true);
    auto document = std::make_shared<ReportDocument>(layoutSnapshot());
    // The window is destroyed when closed, and the guarded pointer then reads null, which the
    // checks further down depend on.
    QPointer<PreviewWindow> window = new PreviewWindow(*this, document);
    m_preview = window;
    window->showMaximized();

    ReportRun run(*this, *document);
    // Each slice lays out records for up to kSlice, then refreshes the window's progress and
    // pages; returning true ends the slices.
    SliceDriver slices([&] {
        const bool done = run.step(kSlice);
        window->setProgress(run.progress());
        window->pagesChanged();
        return done;
    });
    QEventLoop wait;
    // With the window as context, this connection dies with the window. m_running drops as soon as
    // the run completes, so print() can work while the window stays open.
    connect(&slices, &SliceDriver::finished, window, [&] {
        m_running = false;
        window->runComplete();
    });
    // A failure quits the loop but leaves the window open; it is deleted below.
    connect(&slices, &SliceDriver::failed, &wait, &QEventLoop::quit);
    connect(window, &PreviewWindow::closed, &slices, &SliceDriver::stop);
    connect(window, &PreviewWindow::closed, &wait, &QEventLoop::quit);
    // A loaded report file replaces the run's pages, so the run stops, while the window stays and
    // the loop keeps waiting for it to close.
    connect(window, &PreviewWindow::reportLoaded, &slices, [&] {
        slices.stop();
        m_running = false;
    });

    // Told to end, the application ends this loop as well as its own.
    slices.start();
    wait.exec();
    // Stopping again covers the ways out of the loop that did not stop the slices themselves, such
    // as the application ending.
    slices.stop();
    if (!slices.failure())
        run.stop();

    // A closed window goes now rather than whenever its deferred deletion comes.
    if (window && (slices.failure() || !window->isVisible()))
        delete window.data();
    // Rethrown last, once the window is gone, so the caller gets the data source's exception.
    if (const std::exception_ptr failure = slices.failure())
        std::rethrow_exception(failure);
}

void Report::configurePrinter(QPrinter &printer) const
{
    const PrinterSettings &settings = m_printerSettings;
    // An output file takes precedence over a printer name, and an empty name leaves the printer's
    // default.
    if (!settings.outputFileName.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(settings.outputFileName);
    } else if (!settings.printerName.isEmpty()) {
        printer.setPrinterName(settings.printerName);
    }
    printer.setDocName(m_title);
    printer.setFullPage(true);
    // The page is always A4 with full-page drawing, the same as the printer that PrintJob sets up.
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(settings.landscape ? QPageLayout::Landscape
                                                  : QPageLayout::Portrait);
    printer.setCopyCount(settings.copies);
    printer.setDuplex(settings.duplex ? QPrinter::DuplexAuto : QPrinter::DuplexNone);
}

void Report::print(std::shared_ptr<const ReportDocument> pages)
{
    if (m_running)
        return;
    QString queue;
    // Printing to a printer needs one installed and a queue name: the named printer, else the
    // system default, else CupsQueue::defaultQueue(). If none is found, the call returns without a
    // word.
    if (m_printerSettings.outputFileName.isEmpty()) {
        if (QPrinterInfo::availablePrinters().isEmpty())
            return;
        queue = m_printerSettings.printerName.isEmpty() ? QPrinterInfo::defaultPrinterName()
                                                        : m_printerSettings.printerName;
        if (queue.isEmpty())
            queue = CupsQueue::defaultQueue();
        if (queue.isEmpty())
            return;
    }
    const QScopedValueRollback running(m_running, true);

    PrintJob job(m_printerSettings, queue, m_title);
    std::shared_ptr<ReportDocument> generated;
    std::unique_ptr<ReportRun> run;
    // Without given pages, the report runs again into a fresh document built from a layout
    // snapshot, and pages are printed as it grows.
    if (!pages) {
        generated = std::make_shared<ReportDocument>(layoutSnapshot());
        run = std::make_unique<ReportRun>(*this, *generated);
    }
    const ReportDocument &document = pages ? *pages : *generated;

    std::unique_ptr<PrintProgressDialog> progress;
    if (m_showProgress) {
        progress = std::make_unique<PrintProgressDialog>();
        progress->show();
    }

    // The count of document pages sent to the job so far, which is also the index of the next page
    // to print.
    int printed = 0;
    bool generatedAll = !run;
    SliceDriver slices([&] {
        QElapsedTimer clock;
        clock.start();
        if (run) {
            generatedAll = run->step(kSlice);
            // A run that started over has rebuilt its pages from the first one, so the printed
            // pages are dropped and printing begins again at page 0.
            if (run->restartedInLastStep()) {
                job.restart();
                printed = 0;
            }
        }
        // Pages are printed until all laid-out ones are done or the slice, timed from its start
        // including the run's step, has lasted 2 * kSlice, which is 40 ms.
        while (printed < document.pageCount() && clock.elapsed() < 2 * kSlice.count())
            job.printPage(document, printed++);
        // The share of records laid out, times the share of those pages printed.
        if (progress) {
            const int pages = document.pageCount();
            const int generated = run ? run->progress() : 100;
            // Example: a run 60 percent done, with 10 pages laid out and 5 printed, gives 60 * 5 /
            // 10 = 30. With no pages yet, it shows 100 only once the run has ended, else 0.
            progress->setProgress(pages ? generated * printed / pages : generatedAll ? 100 : 0);
        }
        // Done once the run has produced every page and each of them has been printed.
        return generatedAll && printed == document.pageCount();
    });

    QEventLoop wait;
    bool finished = false;
    // Only the finished signal sets the flag. A failure, Cancel, or closing the preview window all
    // quit the loop without it, so the job is aborted.
    connect(&slices, &SliceDriver::finished, &wait, [&] {
        finished = true;
        wait.quit();
    });
    connect(&slices, &SliceDriver::failed, &wait, &QEventLoop::quit);
    if (progress)
        connect(progress.get(), &PrintProgressDialog::cancelRequested, &wait, &QEventLoop::quit);
    if (m_preview)
        connect(m_preview, &PreviewWindow::closed, &wait, &QEventLoop::quit);

    slices.start();
    wait.exec();
    slices.stop();
    if (run && !slices.failure())
        run->stop();

    // A finished job goes to its file or queue; any other way out discards what was printed.
    if (finished)
        job.finish();
    else
        job.abort();
    if (const std::exception_ptr failure = slices.failure())
        std::rethrow_exception(failure);
}

void Report::printerSetup(QWidget *parent, int pageCount)
{
    QPrinter printer(QPrinter::HighResolution);
    configurePrinter(printer);
    printer.setCopyCount(m_printerSettings.copies);
    QPrintDialog dialog(&printer, parent);
    PrintDialogLimits::apply(dialog);
    // The dialog offers at least page 1, even when the count is 0.
    dialog.setMinMax(1, std::max(1, pageCount));
    if (m_printerSettings.allPages()) {
        dialog.setPrintRange(QAbstractPrintDialog::AllPages);
    } else {
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        dialog.setFromTo(m_printerSettings.firstPage, m_printerSettings.lastPage);
    }

    const int result =
        printDialogInterceptor() ? printDialogInterceptor()(dialog) : dialog.exec();
    // Any result but Accepted leaves the settings as they were.
    if (result != QDialog::Accepted)
        return;

    PrinterSettings &settings = m_printerSettings;
    // The printer name is taken only when a real printer was chosen rather than output to a file;
    // the settings' output file name is not touched here.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        settings.printerName = printer.printerName();
    settings.copies = printer.copyCount();
    settings.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    // A chosen range is stored as its 1-based from and to pages; All Pages stores 0 and 0, which
    // PrinterSettings reads as all pages.
    if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
        settings.firstPage = dialog.fromPage();
        settings.lastPage = dialog.toPage();
    } else {
        settings.firstPage = 0;
        settings.lastPage = 0;
    }
}

} // namespace platform
