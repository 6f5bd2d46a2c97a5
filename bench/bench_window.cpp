// The main window over a large city directory. First the real program is
// launched, a copy of it in a temporary folder with its settings file beside
// it naming the data file, offscreen, and timed from the launch until its
// main window is shown (the program writes a line to the descriptor named by
// ABONIX_REPORT_SHOWN then), with the data file dropped from the page cache
// (cold) and in it (warm), over the binary form and then over the XML form of
// the same directory; its peak resident memory comes from wait4. Then
// the window is built in this process to time how the grid scrolls and
// repaints a page. Prints one figure a line as `name value unit`.
//
// Usage: bench_window [records] [runs]   (1000000 and 5 by default;
//        ABONIX_PROGRAM=path launches that program instead of the one built)

#include "BenchSupport.h"
#include "DirectoryGenerator.h"
#include "telefon.h"
#include "support/FormParts.h"

#include "engine/DataFile.h"
#include "engine/DataSet.h"
#include "engine/FileOps.h"
#include "platform/core/Application.h"
#include "platform/core/FilePaths.h"
#include "platform/grid/DBGrid.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Launch {
    double shownMs = -1;
    double peakMb = 0;
};

// Runs `program` with QT_QPA_PLATFORM=offscreen until it reports its main
// window shown, then kills it; the time to the report and the peak resident
// memory it reached. Gives up after two minutes.
Launch launch(const std::string &program)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const auto start = bench::Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("ABONIX_REPORT_SHOWN", std::to_string(fds[1]).c_str(), 1);
        const std::string folder = std::filesystem::path(program).parent_path().string();
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        execl(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    Launch result;
    pollfd waiting{fds[0], POLLIN, 0};
    char line[16] = {};
    if (poll(&waiting, 1, 120000) == 1 && read(fds[0], line, sizeof line - 1) > 0)
        result.shownMs = std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
    close(fds[0]);
    kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.peakMb = double(usage.ru_maxrss) / 1024.0;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::Arguments args = bench::arguments(argc, argv);
    const std::size_t records = args.records;

    QTemporaryDir dir(QStringLiteral("/var/tmp/abonix-bench-XXXXXX")); // on disk, not in memory
    const QString data = dir.filePath("abonix.cds");
    const QString xmlData = dir.filePath("abonix.xml");
    {
        // The same directory in both forms; dropped before the launches.
        const auto packet = abonixgen::DirectoryGenerator::directory(records, 1,
                                                                     abonixgen::DirectoryGenerator::Place::City);
        engine::DataFile::save(data.toStdString(), packet, engine::FileOps::system());
        engine::DataFile::save(xmlData.toStdString(), packet, engine::FileOps::system());
    }
    // The settings beside the program name the data file it opens.
    auto nameDataFile = [&](const QString &path) {
        QFile ini(dir.filePath("ABONIX.INI"));
        return ini.open(QIODevice::WriteOnly | QIODevice::Truncate)
            && ini.write("[Data]\r\nTableName=" + path.toUtf8() + "\r\n") > 0;
    };
    bench::print("records", double(records), "count");
    bench::print("runs", args.runs, "count");

    // The real program, launched as a user does.
    const std::string program = dir.filePath("Abonix").toStdString();
    // The program built with this benchmark, unless ABONIX_PROGRAM names another.
    const char *built = std::getenv("ABONIX_PROGRAM");
    std::filesystem::copy_file(built && *built ? built : ABONIX_PROGRAM, program);
    // Each form of the data file, cold and warm: the binary form's figures
    // carry no form in their names, the XML form's are launch_xml_*.
    for (const bool xml : {false, true}) {
        const QString opened = xml ? xmlData : data;
        if (!nameDataFile(opened))
            return 1;
        const std::string prefix = xml ? "launch_xml_" : "launch_";
        double peak = 0;
        for (const bool cold : {true, false}) {
            bench::Samples shown;
            for (int i = 0; i < args.runs; ++i) {
                if (cold) {
                    bench::dropFromPageCache(opened.toStdString());
                    bench::dropFromPageCache(program);
                }
                const Launch l = launch(program);
                if (l.shownMs < 0) {
                    std::fprintf(stderr, "the program did not show its window\n");
                    return 1;
                }
                shown.add(l.shownMs);
                peak = std::max(peak, l.peakMb);
            }
            bench::print(prefix + (cold ? "to_window_shown_cold" : "to_window_shown_warm"), shown, "ms");
        }
        bench::print(prefix + "peak_memory", peak, "MB");
    }
    if (!nameDataFile(data))
        return 1;

    // Scrolling, in this process: the window built as the program block
    // builds it, reading the same settings and data file.
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("Звонбук"));
    platform::setProgramFilePathForTesting(dir.filePath("Abonix"));
    engine::DataSet directory("Table1");
    TZvonbukForm window(directory);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;

    // Page after page down the grid, each repainted at once.
    platform::DBGrid *grid = part<platform::DBGrid>(window, "DBGrid1");
    QScrollBar *bar = grid->verticalScrollBar();
    const int page = grid->visibleRowCount();
    bench::Samples frames;
    for (int i = 0; i < 300; ++i) {
        const int target = std::min(bar->maximum(), (i + 1) * page * 997 % std::max(1, bar->maximum()));
        frames.add(bench::millisecondsOf([&] {
            bar->setValue(target);
            grid->viewport()->repaint();
        }));
    }
    bench::print("scroll_page_repaint", frames, "ms");
    // Line by line, as holding the arrow key does.
    frames = {};
    bar->setValue(bar->maximum() / 2);
    for (int i = 0; i < 300; ++i) {
        frames.add(bench::millisecondsOf([&] {
            bar->setValue(bar->value() + 1);
            grid->viewport()->repaint();
        }));
    }
    bench::print("scroll_line_repaint", frames, "ms");
    // The same rows repainted where they stand: the cells' drawing alone.
    frames = {};
    for (int i = 0; i < 300; ++i)
        frames.add(bench::millisecondsOf([&] { grid->viewport()->repaint(); }));
    bench::print("grid_repaint", frames, "ms");
    bench::print("rss_in_process_window", bench::procStatusMb("VmRSS:"), "MB");
    return 0;
}
