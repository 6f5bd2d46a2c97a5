// Times the search and instant search on the real main window over a large
// directory: a field typed into and left, a click on the caption label, and
// an instant-search key release, each until the grid has been repainted.
// Prints one figure a line as `name value unit`; each timing as the median
// and the slowest of its runs.
//
// Usage: bench_search [records] [runs]   (1000000 and 5 by default; runs offscreen)

#include "BenchSupport.h"
#include "DirectoryGenerator.h"
#include "telefon.h"
#include "support/FormParts.h"

#include "engine/DataFile.h"
#include "engine/DataSet.h"
#include "engine/FileOps.h"
#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/core/Application.h"
#include "platform/core/MessageRecorder.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

namespace {

using Figures = bench::Samples;

double timed(const std::function<void()> &action)
{
    return bench::millisecondsOf(action);
}

void print(const char *name, double value, const char *unit)
{
    bench::print(name, value, unit);
}

void printCount(const char *name, long long value, const char *unit)
{
    std::printf("%s %lld %s\n", name, value, unit);
    std::fflush(stdout);
}

// Types `text` into the focused field, one key per character.
void type(const QString &text)
{
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(ch.toUpper().unicode()), QString(ch),
                            Qt::NoModifier);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const bench::Arguments args = bench::arguments(argc, argv);
    platform::Application app(argc, argv);
    app.setTitle(QStringLiteral("Звонбук"));
    const int count = int(std::max<std::size_t>(1, args.records));

    QTemporaryDir dir;
    const QString dataPath = dir.filePath(QStringLiteral("abonix.cds"));
    printCount("records", count, "records");
    engine::DataFile::save(dataPath.toStdString(),
                           abonixgen::DirectoryGenerator::directory(std::size_t(count), 1,
                                                                    abonixgen::DirectoryGenerator::Place::City),
                           engine::FileOps::system());

    // Opening is timed by bench_engine (the file) and bench_window (a launch).
    platform::MessageRecorder boxes; // the start-up finds no settings beside the program
    engine::DataSet directory("Table1");
    TZvonbukForm window(directory);
    directory.setFileName(dataPath.toStdString());
    directory.open();
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qFatal("the window did not become active");
    QWidget *viewport = part<platform::DBGrid>(window, "DBGrid1")->viewport();
    viewport->repaint();
    boxes.clear();

    // A field typed into and left with Tab: exit handler, filter, count,
    // status line, grid repaint.
    const QStringList prefixes = {"К", "КОВА", "ЯНЮРША", "ПЕТР", "Ж", "ЩЩ", "МА", "СОКО"};
    Figures exitSearch;
    for (const QString &prefix : prefixes) {
        ::field(window, 0)->setFocus(Qt::TabFocusReason);
        type(prefix);
        exitSearch.add(timed([&] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            viewport->repaint();
        }));
        ::field(window, 0)->clear();
    }
    print("search_field_exit_median", exitSearch.median(), "ms");
    print("search_field_exit_max", exitSearch.max(), "ms");

    // A click on the caption label: with all fields empty (every record) and
    // with two conditions.
    Figures labelAll, labelTwo;
    for (int i = 0; i < args.runs; ++i) {
        for (int f = 0; f < 7; ++f)
            ::field(window, f)->clear();
        labelAll.add(timed([&] {
            QTest::mouseClick(part<platform::ClickLabel>(window, "Label1"), Qt::LeftButton);
            viewport->repaint();
        }));
        ::field(window, 0)->setText(QStringLiteral("КО"));
        ::field(window, 1)->setText(QStringLiteral("А."));
        labelTwo.add(timed([&] {
            QTest::mouseClick(part<platform::ClickLabel>(window, "Label1"), Qt::LeftButton);
            viewport->repaint();
        }));
    }
    print("search_label_click_all_median", labelAll.median(), "ms");
    print("search_label_click_all_max", labelAll.max(), "ms");
    print("search_label_click_two_fields_median", labelTwo.median(), "ms");
    print("search_label_click_two_fields_max", labelTwo.max(), "ms");
    printCount("found_records", directory.recordCount(), "records");

    // Instant search: a key release in a field with text locates the first
    // match; timed from the release to the repainted grid.
    for (int f = 0; f < 7; ++f)
        ::field(window, f)->clear();
    QTest::mouseClick(part<platform::ClickLabel>(window, "Label1"), Qt::LeftButton);
    action(window, "mmOptions_InstantSearch")->setChecked(true);
    // The surname of the last record, as the match that comes last.
    directory.last();
    const std::string_view lastSurname = directory.currentText(directory.findField("Nsa_famili"));
    struct Locate {
        const char *name;
        QString text;
    };
    const Locate locates[] = {
        {"instant_search_release_early_match", QStringLiteral("КОВА")},
        {"instant_search_release_last_record", QString::fromUtf8(lastSurname.data(), qsizetype(lastSurname.size()))},
        {"instant_search_release_no_match", QStringLiteral("ЩЩЩ")},
    };
    for (const Locate &l : locates) {
        Figures release;
        for (int i = 0; i < std::max(9, args.runs); ++i) {
            ::field(window, 0)->setFocus(Qt::TabFocusReason);
            ::field(window, 0)->setText(l.text);
            directory.first();
            release.add(timed([&] {
                QTest::keyRelease(QApplication::focusWidget(), Qt::Key_End);
                viewport->repaint();
            }));
        }
        print((QByteArray(l.name) + "_median").constData(), release.median(), "ms");
        print((QByteArray(l.name) + "_max").constData(), release.max(), "ms");
    }
    // Typing letter by letter with instant search on: press and release.
    ::field(window, 0)->clear();
    Figures keystroke;
    for (const QChar ch : QStringLiteral("ДУБОКОВА")) {
        keystroke.add(timed([&] {
            QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(ch.unicode()), QString(ch),
                                Qt::NoModifier);
            viewport->repaint();
        }));
    }
    print("instant_search_keystroke_median", keystroke.median(), "ms");
    print("instant_search_keystroke_max", keystroke.max(), "ms");

    if (boxes.count() > 0)
        std::fprintf(stderr, "message: %s\n", qPrintable(boxes.last().text));
    action(window, "mmOptions_InstantSearch")->setChecked(false);
    window.hide(); // not closed: the settings are not saved
    return boxes.count() > 0 ? 1 : 0;
}
