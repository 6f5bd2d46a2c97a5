// The main window over a large directory: how long start-up takes until the
// window is shown, how much memory the process then holds, and how long the
// grid takes to scroll and repaint a page. Drives the real window offscreen.
// Prints one figure a line as `name value unit`.
//
// Usage: bench_window [records]   (1000000 by default)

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
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The process's resident and peak resident memory in MB, from /proc.
double procStatusMb(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::strtod(line.c_str() + std::char_traits<char>::length(key), nullptr) / 1024.0;
    return 0;
}

void print(const char *name, double value, const char *unit)
{
    std::printf("%s %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::size_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;

    QTemporaryDir dir;
    const QString data = dir.filePath("abonix.cds");
    engine::DataFile::save(data.toStdString(), abonixgen::DirectoryGenerator::directory(records),
                           engine::FileOps::system());
    {
        QFile ini(dir.filePath("ABONIX.INI"));
        if (!ini.open(QIODevice::WriteOnly))
            return 1;
        ini.write("[Data]\r\nTableName=" + data.toUtf8() + "\r\n");
    }
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("Звонбук"));
    platform::setProgramFilePathForTesting(dir.filePath("Abonix"));
    print("records", double(records), "count");
    print("rss_before_window", procStatusMb("VmRSS:"), "MB");

    // Start-up as the program block does it: the window is built, its create
    // handler reads the settings and the data file, and the window is shown.
    QElapsedTimer timer;
    timer.start();
    engine::DataSet directory("Table1");
    TZvonbukForm window(directory);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    print("window_shown", timer.nsecsElapsed() / 1e6, "ms");
    print("rss_window_shown", procStatusMb("VmRSS:"), "MB");

    // Scrolling: page after page down the grid, each repainted at once.
    platform::DBGrid *grid = part<platform::DBGrid>(window, "DBGrid1");
    QScrollBar *bar = grid->verticalScrollBar();
    const int page = grid->visibleRowCount();
    std::vector<double> frames;
    for (int i = 0; i < 300; ++i) {
        timer.restart();
        bar->setValue(std::min(bar->maximum(), (i + 1) * page * 997 % std::max(1, bar->maximum())));
        grid->viewport()->repaint();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    print("scroll_page_repaint_median", median(frames), "ms");
    print("scroll_page_repaint_max", *std::max_element(frames.begin(), frames.end()), "ms");
    // Line by line, as holding the arrow key does.
    frames.clear();
    bar->setValue(bar->maximum() / 2);
    for (int i = 0; i < 300; ++i) {
        timer.restart();
        bar->setValue(bar->value() + 1);
        grid->viewport()->repaint();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    print("scroll_line_repaint_median", median(frames), "ms");
    print("scroll_line_repaint_max", *std::max_element(frames.begin(), frames.end()), "ms");
    print("peak_memory", procStatusMb("VmHWM:"), "MB");
    return 0;
}
