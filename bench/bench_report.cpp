// Times the search-result report over a large directory held by the real
// data set: generating all pages, the memory the pages take, and how soon
// the preview window shows its first page. Prints one figure a line as
// `name value unit`.
//
// Usage: bench_report [records]   (1000000 by default; run offscreen)

#include "Tel_rpt.h"
#include "telefon.h"
#include "support/FormParts.h"

#include "engine/DataSet.h"
#include "platform/core/Application.h"
#include "platform/core/MessageRecorder.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <random>

namespace {

// A directory of `count` records in the XML data file form.
void writeDirectory(const QString &path, int count)
{
    static const char *const surnames[] = {"ИВАНОВ", "ПЕТРОВА", "СИДОРЕНКО", "КОВАЛЕВСКИЙ", "ЖУК", "МАРТЫНОВ"};
    static const char *const streets[] = {"ЛЕНИНА", "МИРА", "САДОВАЯ", "ГАГАРИНА", "ПУШКИНА"};
    std::mt19937 random(7);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("can't write %s", qPrintable(path));
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const char *field : {"famili", "initsi", "street", "home", "room", "tele", "prim"})
        out += QByteArray("<FIELD attrname=\"Nsa_") + field + "\" fieldtype=\"string\" WIDTH=\"30\"/>";
    out += "</FIELDS><PARAMS/></METADATA><ROWDATA>\n";
    for (int i = 0; i < count; ++i) {
        out += QByteArray("<ROW Nsa_famili=\"") + surnames[random() % 6] + QByteArray::number(i % 1000)
               + "\" Nsa_initsi=\"А.Б.\" Nsa_street=\"" + streets[random() % 5] + "\" Nsa_home=\""
               + QByteArray::number(int(1 + random() % 150)) + "\" Nsa_room=\""
               + QByteArray::number(int(1 + random() % 300)) + "\" Nsa_tele=\""
               + QByteArray::number(int(1000000 + random() % 9000000)) + "\" Nsa_prim=\"\"/>\n";
        if (out.size() > (1 << 22)) {
            file.write(out);
            out.clear();
        }
    }
    out += "</ROWDATA></DATAPACKET>\n";
    file.write(out);
}

// Resident memory of the process, in kilobytes.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    platform::Application app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("abonix.xml"));
    writeDirectory(path, records);
    engine::DataSet table;
    table.setFileName(path.toStdString());
    table.open();

    TSearchResForm form(table);
    platform::Report &report = *part<platform::Report>(form, "QuickRep1");

    // Generating every page, with no window.
    {
        const long before = residentKb();
        QElapsedTimer clock;
        clock.start();
        platform::ReportDocument document(report.layoutSnapshot());
        platform::ReportRun run(report, document);
        while (!run.step(std::chrono::milliseconds(platform::Report::kSliceMilliseconds))) {
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        print("report_records", records, "records");
        print("report_pages", document.pageCount(), "pages");
        print("report_generation_time", seconds, "s");
        print("report_extra_memory", (residentKb() - before) / 1024.0, "MiB");
        print("report_pages_held", document.memoryUsed() / 1048576.0, "MiB");
    }

    // The preview: from the command until the first page shows, and until
    // the run is complete.
    QElapsedTimer clock;
    double firstPage = -1;
    double complete = -1;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        platform::PreviewWindow *window = report.previewWindow();
        if (!window)
            return;
        if (firstPage < 0 && window->pageCount() > 0)
            firstPage = clock.nsecsElapsed() / 1e6;
        if (!report.isRunning()) {
            complete = clock.nsecsElapsed() / 1e9;
            window->close();
        }
    });
    watch.start();
    clock.start();
    report.preview();
    watch.stop();
    print("preview_first_page_time", firstPage, "ms");
    print("preview_run_time", complete, "s");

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
        platform::Report &printed = *part<platform::Report>(reportForm, "QuickRep1");
        firstPage = complete = -1;
        QObject::disconnect(&watch, nullptr, nullptr, nullptr);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            platform::PreviewWindow *preview = printed.previewWindow();
            if (!preview)
                return;
            if (firstPage < 0 && preview->pageCount() > 0)
                firstPage = clock.nsecsElapsed() / 1e6;
            if (!printed.isRunning()) {
                complete = clock.nsecsElapsed() / 1e9;
                preview->close();
            }
        });
        watch.start();
        clock.start();
        window.mmFile_PreviewClick();
        watch.stop();
        print("print_command_first_page_time", firstPage, "ms");
        print("print_command_run_time", complete, "s");
    }
    return 0;
}
