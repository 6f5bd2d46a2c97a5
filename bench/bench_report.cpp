// Times the search-result report over a large city directory held by the
// real data set: generating all pages (no window), the memory the pages
// take, and how soon the preview window shows its first page, from the
// report's preview operation and from the main window's print command.
// Prints one figure a line as `name value unit`; each timing as the median
// and the slowest of its runs.
//
// Usage: bench_report [records] [runs]   (1000000 and 5 by default; runs offscreen)

#include "BenchSupport.h"
#include "DirectoryGenerator.h"
#include "Tel_rpt.h"
#include "telefon.h"
#include "support/FormParts.h"

#include "engine/DataFile.h"
#include "engine/DataSet.h"
#include "engine/FileOps.h"
#include "platform/core/Application.h"
#include "platform/core/MessageRecorder.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

// Runs `command` (which opens a preview of `report`) and closes the preview
// window as soon as it shows its first page; the milliseconds until then.
double firstPageMs(platform::Report &report, const std::function<void()> &command)
{
    QElapsedTimer clock;
    double firstPage = -1;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        platform::PreviewWindow *window = report.previewWindow();
        if (window && firstPage < 0 && window->pageCount() > 0) {
            firstPage = double(clock.nsecsElapsed()) / 1e6;
            window->close();
        }
    });
    watch.start();
    clock.start();
    command();
    watch.stop();
    return firstPage;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::Arguments args = bench::arguments(argc, argv);
    platform::Application app(argc, argv);
    const auto records = args.records;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abonix.cds"));
    engine::DataFile::save(path.toStdString(),
                           abonixgen::DirectoryGenerator::directory(records, 1,
                                                                    abonixgen::DirectoryGenerator::Place::City),
                           engine::FileOps::system());
    engine::DataSet table;
    table.setFileName(path.toStdString());
    table.open();
    bench::print("report_records", double(records), "records");
    bench::print("runs", args.runs, "count");

    TSearchResForm form(table);
    platform::Report &report = *part<platform::Report>(form, "QuickRep1");

    // Generating every page, with no window.
    {
        const double before = bench::procStatusMb("VmRSS:");
        bench::Samples generation;
        double held = 0, extra = 0, peak = 0;
        int pages = 0;
        for (int i = 0; i < args.runs; ++i) {
            bench::resetPeakMemory();
            platform::ReportDocument document(report.layoutSnapshot());
            platform::ReportRun run(report, document);
            generation.add(bench::millisecondsOf([&] {
                while (!run.step(std::chrono::milliseconds(platform::Report::kSliceMilliseconds))) {
                }
            }));
            pages = document.pageCount();
            held = double(document.memoryUsed()) / 1048576.0;
            extra = bench::procStatusMb("VmRSS:") - before;
            peak = std::max(peak, bench::procStatusMb("VmHWM:"));
        }
        bench::print("report_pages", pages, "pages");
        bench::print("report_generation", generation, "ms");
        bench::print("report_pages_held", held, "MiB");
        bench::print("report_extra_memory", extra, "MiB");
        bench::print("report_peak_memory", peak, "MiB");
    }

    // The preview operation, until its first page shows.
    bench::Samples preview;
    for (int i = 0; i < args.runs; ++i)
        preview.add(firstPageMs(report, [&] { report.preview(); }));
    bench::print("preview_first_page", preview, "ms");

    // The print command of the real main window, whose grid follows the
    // current record while the run moves it.
    {
        platform::MessageRecorder boxes; // the start-up finds no settings beside the program
        engine::DataSet directory("Table1");
        TZvonbukForm window(directory);
        directory.setFileName(path.toStdString());
        directory.open();
        window.show();
        TSearchResForm reportForm(directory);
        window.setReportPreview(&reportForm);
        bench::Samples command;
        for (int i = 0; i < args.runs; ++i)
            command.add(firstPageMs(*part<platform::Report>(reportForm, "QuickRep1"),
                                    [&] { window.mmFile_PreviewClick(); }));
        bench::print("print_command_first_page", command, "ms");
    }
    return 0;
}
