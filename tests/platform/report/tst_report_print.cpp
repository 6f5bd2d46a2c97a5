// Printing a report: to a PDF file, through a CUPS queue, the progress
// window and its Cancel button, and the printer setup.

#include "support/ReportTestSupport.h"

#include "platform/report/PreviewWindow.h"
#include "platform/report/PrintProgressDialog.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRun.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "support/Waits.h"

using namespace platform;
using namespace reporttest;
using namespace std::chrono_literals;

namespace {

// The CUPS queue that throughCupsQueue prints to; it also filters lpstat's list and forms the
// printer's IPP address.
const QString kQueue = QStringLiteral("AbonixPDF");

// Pages of a PDF file written by Qt or by cups-pdf.
int pdfPages(const QString &path)
{
    // pdfinfo's "Pages: N" line is used when the tool is found; output without that line gives -1.
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (!pdfinfo.isEmpty()) {
        QProcess process;
        process.start(pdfinfo, {path});
        process.waitForFinished();
        const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                               .match(QString::fromUtf8(process.readAllStandardOutput()));
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Without pdfinfo, the file is read as Latin-1 and each "/Type /Page" is counted, with the
    // lookahead keeping out "/Pages" and longer names.
    return int(QString::fromLatin1(file.readAll())
                   .count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?![s\\w])"))));
}

// Waits at most 10 seconds and returns only standard output, whatever was read by then; errors and
// the exit code are not looked at.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Each line of lpstat's completed-jobs list starts with the job's id, of the form queue-number;
// only that first word is kept.
QStringList completedJobs()
{
    QStringList ids;
    const QString out = run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"),
                                                        QStringLiteral("-o"), kQueue});
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        ids << line.section(QLatin1Char(' '), 0, 0);
    return ids;
}

// Only a visible dialog counts, so one that is hidden or closed gives nullptr.
PrintProgressDialog *progressDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<PrintProgressDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

class TestReportPrint : public QObject {
    Q_OBJECT

private slots:
    void printToPdf_data();
    void printToPdf();
    void printLoadedPages();
    void printButtonRunsTheReportAgain();
    void progressWindow();
    void cancelDropsTheJob();
    void closingThePreviewDropsItsPrinting();
    void nothingWhileRunning();
    void printerSetup();
    void printerSetupCancelled();
    void printerSetupOffersOnlyWhatTheReportKeeps();
    void throughCupsQueue();

private:
    // The PDF file goes into the test's temporary directory, as the name plus ".pdf".
    QString pdfPath(const QString &name) { return m_dir.filePath(name + QStringLiteral(".pdf")); }
    QTemporaryDir m_dir;
};

void TestReportPrint::printToPdf_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("firstPage");
    QTest::addColumn<int>("lastPage");
    QTest::addColumn<int>("pages");
    // Zero for the first or last page means no limit. FakeSource puts 38 records on a page, so 39
    // records make 2 pages, 380 make 10, pages 2 to 3 give 2, and page 9 to the end gives pages 9
    // and 10; an empty report still prints 1 page.
    QTest::newRow("empty report") << 0 << 0 << 0 << 1;
    QTest::newRow("39 records") << 39 << 0 << 0 << 2;
    QTest::newRow("ten pages") << 380 << 0 << 0 << 10;
    QTest::newRow("pages 2 to 3") << 380 << 2 << 3 << 2;
    QTest::newRow("from page 9") << 380 << 9 << 0 << 2;
}

void TestReportPrint::printToPdf()
{
    QFETCH(int, records);
    QFETCH(int, firstPage);
    QFETCH(int, lastPage);
    QFETCH(int, pages);
    TestReport t;
    FakeSource source;
    source.fill(records);
    t.report.setDataSource(&source);
    // With no progress window, print() runs to its end with no event handling needed from the
    // test.
    t.report.setShowProgress(false);
    // Each row writes its own file, named after its data tag.
    const QString path = pdfPath(QString::fromUtf8(QTest::currentDataTag()));
    t.report.printerSettings().outputFileName = path;
    t.report.printerSettings().firstPage = firstPage;
    t.report.printerSettings().lastPage = lastPage;

    t.report.print();
    QVERIFY(!t.report.isRunning());
    QCOMPARE(pdfPages(path), pages);
    if (records > 0)
        QCOMPARE(source.current(), records - 1);
}

void TestReportPrint::printLoadedPages()
{
    TestReport t;
    FakeSource source;
    source.fill(100);
    t.report.setDataSource(&source);
    auto pages = std::make_shared<ReportDocument>(t.report.layoutSnapshot());
    ReportRun run(t.report, *pages);
    while (!run.step(1000ms)) {
    }

    // The loaded pages print as they are; the data source is not read again.
    source.fill(1000);
    t.report.setShowProgress(false);
    t.report.printerSettings().outputFileName = pdfPath(QStringLiteral("loaded"));
    t.report.print(pages);
    QCOMPARE(pdfPages(pdfPath(QStringLiteral("loaded"))), 3);
    QCOMPARE(source.firstCalls, 1);
}

void TestReportPrint::printButtonRunsTheReportAgain()
{
    TestReport t;
    FakeSource source;
    source.fill(40);
    t.report.setDataSource(&source);
    t.report.setShowProgress(false);
    const QString path = pdfPath(QStringLiteral("button"));
    t.report.printerSettings().outputFileName = path;
    bool printed = false;
    // preview() runs its own event loop until the window closes, so this timer fires inside it
    // while the first run may still be going.
    QTimer::singleShot(0, this, [&] {
        PreviewWindow *window = t.report.previewWindow();
        // Print is enabled only once the preview's run has ended.
        QTRY_VERIFY(window->action(QStringLiteral("Print"))->isEnabled());
        // A new search after the preview opened: the printout has its records.
        source.fill(80);
        window->action(QStringLiteral("Print"))->trigger();
        QVERIFY(!QFileInfo::exists(path)); // carried out once events are handled
        QTRY_VERIFY(QFileInfo::exists(path) && !t.report.isRunning());
        // The preview still shows the 2 pages of 40 records, while the printed run read 80 records
        // and made 3 pages; firstCalls 2 counts the preview's run and the print's run.
        QCOMPARE(window->pageCount(), 2);
        printed = true;
        window->close();
    });
    t.report.preview();
    QVERIFY(printed);
    QCOMPARE(pdfPages(path), 3);
    QCOMPARE(source.firstCalls, 2);
}

void TestReportPrint::progressWindow()
{
    TestReport t;
    FakeSource source;
    // 20000 records keep printing going long enough for the timer to find the dialog and see its
    // value move.
    source.fill(20000);
    t.report.setDataSource(&source);
    t.report.printerSettings().outputFileName = pdfPath(QStringLiteral("progress"));
    bool seen = false;
    QTimer::singleShot(0, this, [&] {
        PrintProgressDialog *dialog = progressDialog();
        QVERIFY(dialog);
        seen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Printing progress"));
        QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->findChild<QPushButton *>()->text(), QStringLiteral("Cancel"));
        // The text has two spaces between the percentage and "Completed".
        QCOMPARE(dialog->progressText(), QStringLiteral("0%  Completed"));
        QTRY_VERIFY(dialog->progressValue() >= 5);
        // The value moves only in steps of 5.
        QCOMPARE(dialog->progressValue() % 5, 0);
        QCOMPARE(dialog->progressText(),
                 QString::number(dialog->progressValue()) + QStringLiteral("%  Completed"));
    });
    t.report.print();
    QVERIFY(seen);
    QVERIFY(!progressDialog());
    // 38 records per page, rounded up: (20000 + 37) / 38 = 527 pages.
    QCOMPARE(pdfPages(pdfPath(QStringLiteral("progress"))), (20000 + 37) / 38);

    PrintProgressDialog dialog;
    for (const int percent : {3, 7, 12, 99})
        dialog.setProgress(percent); // shown only at multiples of 5
    // None of 3, 7, 12 or 99 is a multiple of 5, so the value stays at 0; 12 is not rounded down
    // to 10.
    QCOMPARE(dialog.progressValue(), 0);
    dialog.setProgress(100);
    QCOMPARE(dialog.progressText(), QStringLiteral("100%  Completed"));
}

void TestReportPrint::cancelDropsTheJob()
{
    TestReport t;
    FakeSource source;
    // 400000 records keep printing going well past the 5% at which Cancel is clicked.
    source.fill(400000);
    t.report.setDataSource(&source);
    const QString path = pdfPath(QStringLiteral("cancelled"));
    t.report.printerSettings().outputFileName = path;
    QTimer::singleShot(0, this, [&] {
        PrintProgressDialog *dialog = progressDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->progressValue() >= 5);
        QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
    });
    t.report.print();
    QVERIFY(!t.report.isRunning());
    QVERIFY(!QFileInfo::exists(path)); // the job is dropped
}

void TestReportPrint::closingThePreviewDropsItsPrinting()
{
    TestReport t;
    FakeSource source;
    source.fill(40);
    t.report.setDataSource(&source);
    const QString path = pdfPath(QStringLiteral("closed"));
    t.report.printerSettings().outputFileName = path;
    bool closed = false;
    // With interval 0 the timer fires over and over while printing handles events, so the close
    // happens only once the progress shows at least 5%.
    QTimer closer; // fires inside the printing's own event handling
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (progressDialog() && progressDialog()->progressValue() >= 5) {
            closer.stop();
            closed = true;
            t.report.previewWindow()->close();
        }
    });
    QTimer::singleShot(0, this, [&] {
        PreviewWindow *window = t.report.previewWindow();
        QTRY_VERIFY(window->action(QStringLiteral("Print"))->isEnabled());
        // A long source is set only after the first run, so the preview opens fast and the
        // printing started by Print lasts long.
        source.fill(400000);
        closer.start();
        window->action(QStringLiteral("Print"))->trigger();
    });
    t.report.preview();
    QVERIFY(closed);
    // The run may stop only after further events are handled, so this waits rather than checking
    // at once.
    QTRY_VERIFY(!t.report.isRunning());
    QVERIFY(!progressDialog());
    QVERIFY(!QFileInfo::exists(path)); // the job is dropped
}

void TestReportPrint::nothingWhileRunning()
{
    TestReport t;
    FakeSource source;
    // 200000 records keep the preview's own run going when the timer fires, so print() is called
    // during a run and must make no file.
    source.fill(200000);
    t.report.setDataSource(&source);
    const QString path = pdfPath(QStringLiteral("during-run"));
    t.report.printerSettings().outputFileName = path;
    QTimer::singleShot(0, this, [&] {
        QVERIFY(t.report.isRunning());
        t.report.print();
        QVERIFY(!QFileInfo::exists(path));
        t.report.previewWindow()->close();
    });
    t.report.preview();
    QVERIFY(!QFileInfo::exists(path));
}

void TestReportPrint::printerSetup()
{
    TestReport t;
    QPrintDialog *seen = nullptr;
    // The interceptor stands in for showing the dialog; its return value is taken as the dialog's
    // result.
    Report::setPrintDialogInterceptor([&](QPrintDialog &dialog) {
        seen = &dialog;
        // QVERIFY and QCOMPARE return from the function they are in, so they sit in a lambda
        // returning void, called at once, while the interceptor still returns an int.
        [&] {
            QVERIFY(dialog.testOption(QAbstractPrintDialog::PrintPageRange));
            QVERIFY(!dialog.testOption(QAbstractPrintDialog::PrintSelection));
            QVERIFY(!dialog.testOption(QAbstractPrintDialog::PrintToFile));
            QCOMPARE(dialog.minPage(), 1);
            // The highest page comes from the second argument of printerSetup.
            QCOMPARE(dialog.maxPage(), 7);
            QCOMPARE(dialog.printRange(), QAbstractPrintDialog::AllPages);
        }();
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        dialog.setFromTo(2, 5);
        dialog.printer()->setCopyCount(3);
        dialog.printer()->setPageOrientation(QPageLayout::Landscape);
        return int(QDialog::Accepted);
    });
    t.report.printerSetup(nullptr, 7);
    // The interceptor is set on Report for every report, so it is cleared before other tests open
    // a real dialog.
    Report::setPrintDialogInterceptor({});
    QVERIFY(seen);
    const PrinterSettings &settings = t.report.printerSettings();
    QCOMPARE(settings.firstPage, 2);
    QCOMPARE(settings.lastPage, 5);
    QCOMPARE(settings.copies, 3);
    QVERIFY(settings.landscape);

    // The dialog opens with the stored range.
    Report::setPrintDialogInterceptor([&](QPrintDialog &dialog) {
        [&] {
            QCOMPARE(dialog.printRange(), QAbstractPrintDialog::PageRange);
            QCOMPARE(dialog.fromPage(), 2);
            QCOMPARE(dialog.toPage(), 5);
        }();
        dialog.setPrintRange(QAbstractPrintDialog::AllPages);
        return int(QDialog::Accepted);
    });
    t.report.printerSetup(nullptr, 7);
    Report::setPrintDialogInterceptor({});
    QVERIFY(settings.allPages());
}

// The dialog as the user sees it: the printer, all pages or a range,
// copies, and (behind Properties) the orientation; nothing the report would
// ignore, and a button that doesn't claim to print.
void TestReportPrint::printerSetupOffersOnlyWhatTheReportKeeps()
{
    TestReport t;
    // Problems are collected rather than failed at once, so the dialog is always hidden and
    // rejected, and all differences show in one message.
    QStringList problems;
    auto visible = [](const QWidget *window, const char *name) {
        const QWidget *w = window->findChild<QWidget *>(QLatin1String(name));
        // isVisibleTo judges visibility within the dialog itself.
        return w && w->isVisibleTo(window);
    };
    auto expect = [&](const QWidget *window, const char *name, bool shown) {
        if (visible(window, name) != shown)
            problems << QStringLiteral("%1 %2").arg(QLatin1String(name), shown ? "hidden" : "shown");
    };
    Report::setPrintDialogInterceptor([&](QPrintDialog &dialog) {
        if (dialog.testOption(QAbstractPrintDialog::PrintCollateCopies))
            problems << "collate offered";
        dialog.show();
        if (!QTest::qWaitForWindowExposed(&dialog))
            problems << "not shown";
        // The lower half opens with "Options >>".
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        for (QAbstractButton *b : buttons->buttons()) {
            if (buttons->buttonRole(b) == QDialogButtonBox::ResetRole)
                b->click();
        }
        QString accept = buttons->button(QDialogButtonBox::Ok)->text();
        // The & accelerator mark is removed before comparing the button's text.
        if (accept.remove(u'&') != QStringLiteral("OK"))
            problems << "accept button reads " + accept;
        for (const char *name : {"printers", "printAll", "printRange", "from", "to", "copies", "properties"})
            expect(&dialog, name, true);
        for (const char *name : {"pagesRadioButton", "pagesLineEdit", "pageSetCombo", "pageSetLabel", "collate",
                                 "reverse", "printCurrentPage", "printSelection", "filename"})
            expect(&dialog, name, false);
        // Among all tab widgets, only the tab whose page is named copiesTab may be visible.
        for (QTabWidget *tabs : dialog.findChildren<QTabWidget *>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->isTabVisible(i) != (tabs->widget(i)->objectName() == QLatin1String("copiesTab")))
                    problems << "tab " + tabs->widget(i)->objectName();
            }
        }

        // The printer's properties: the orientation, the paper fixed, nothing more.
        bool propertiesSeen = false;
        // Queued before Properties is clicked: the properties window runs its own modal event
        // loop, this timer fires inside it, checks it and rejects it, and so click() returns.
        QTimer::singleShot(0, &dialog, [&] {
            QWidget *properties = QApplication::activeModalWidget();
            // When no other modal window is active, nothing is checked and propertiesSeen stays
            // false, which is then reported.
            if (!properties || properties == &dialog)
                return;
            propertiesSeen = true;
            expect(properties, "portrait", true);
            expect(properties, "landscape", true);
            for (const char *name : {"topMargin", "pagesPerSheetCombo", "reversePortrait", "reverseLandscape"})
                expect(properties, name, false);
            if (const QWidget *paper = properties->findChild<QWidget *>(QStringLiteral("pageSizeCombo"));
                paper && paper->isEnabled())
                problems << "paper size can change";
            for (QTabWidget *tabs : properties->findChildren<QTabWidget *>()) {
                for (int i = 0; i < tabs->count(); ++i) {
                    // Only tabs that hold a widget named pageSetup may be visible.
                    const bool page = tabs->widget(i)->findChild<QWidget *>(QStringLiteral("pageSetup"));
                    if (tabs->isTabVisible(i) != page)
                        problems << "properties tab " + tabs->tabText(i);
                }
            }
            static_cast<QDialog *>(properties)->reject();
        });
        dialog.findChild<QPushButton *>(QStringLiteral("properties"))->click();
        if (!propertiesSeen)
            problems << "no properties dialog";
        dialog.hide();
        // Rejecting keeps the report's settings as they were.
        return int(QDialog::Rejected);
    });
    t.report.printerSetup(nullptr, 3);
    Report::setPrintDialogInterceptor({});
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(", ")));
}

void TestReportPrint::printerSetupCancelled()
{
    TestReport t;
    // Set before the dialog, so a rejected dialog must leave 2 copies and all pages in place.
    t.report.printerSettings().copies = 2;
    Report::setPrintDialogInterceptor([](QPrintDialog &dialog) {
        dialog.setPrintRange(QAbstractPrintDialog::PageRange);
        dialog.setFromTo(1, 1);
        dialog.printer()->setCopyCount(5);
        return int(QDialog::Rejected);
    });
    t.report.printerSetup(nullptr, 3);
    Report::setPrintDialogInterceptor({});
    QCOMPARE(t.report.printerSettings().copies, 2);
    QVERIFY(t.report.printerSettings().allPages());
}

void TestReportPrint::throughCupsQueue()
{
    // Skips, rather than fails, where the queue isn't set up.
    if (QPrinterInfo::printerInfo(kQueue).isNull())
        QSKIP("No CUPS queue AbonixPDF (scripts/cups-setup.sh adds one)");
    // The jobs already completed are kept, so the new job is found by what was added.
    const QStringList before = completedJobs();

    TestReport t;
    FakeSource source;
    source.fill(100);
    t.report.setDataSource(&source);
    t.report.setShowProgress(false);
    t.report.printerSettings().printerName = kQueue;
    t.report.print();

    QStringList added;
    // The comma expression reads the list again on each try, until it has more jobs than before.
    QTRY_VERIFY_WITH_TIMEOUT((added = completedJobs(), added.size() > before.size()), testsupport::waitLimit(30000));
    for (const QString &id : before)
        added.removeAll(id);
    QCOMPARE(added.size(), 1);
    // The number after the id's last dash is the job number.
    const QString jobId = added.first().section(QLatin1Char('-'), -1);

    // The job carries the report's title.
    const QString ipptool = QStandardPaths::findExecutable(QStringLiteral("ipptool"));
    if (!ipptool.isEmpty()) {
        const QString test = m_dir.filePath(QStringLiteral("job-name.test"));
        QFile file(test);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The ipptool test asks for the job's job-name; $uri, $user and $job_id are filled in by
        // ipptool, job_id from the -d argument below.
        file.write("{\n OPERATION Get-Job-Attributes\n GROUP operation-attributes-tag\n"
                   " ATTR charset attributes-charset utf-8\n"
                   " ATTR naturalLanguage attributes-natural-language en\n"
                   " ATTR uri printer-uri $uri\n ATTR name requesting-user-name $user\n"
                   " ATTR integer job-id $job_id\n ATTR keyword requested-attributes job-name\n"
                   " STATUS successful-ok\n DISPLAY job-name\n}\n");
        file.close();
        const QString out = run(ipptool, {QStringLiteral("-d"), QStringLiteral("job_id=") + jobId,
                                          QStringLiteral("ipp://localhost/printers/") + kQueue, test});
        QVERIFY2(out.contains(t.report.title()), qPrintable(out));
    }

    // cups-pdf names its file after the job.
    QString output;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // cups-pdf's spool directory is searched, subdirectories included, for a file ending
            // in "-job_" and the job number.
            QDirIterator files(QStringLiteral("/var/spool/cups-pdf"), {QStringLiteral("*-job_") + jobId + QStringLiteral(".pdf")},
                               QDir::Files, QDirIterator::Subdirectories);
            output = files.hasNext() ? files.next() : QString();
            return !output.isEmpty();
        }(),
        testsupport::waitLimit(30000));
    // 100 records give 3 pages, as in printLoadedPages.
    QCOMPARE(pdfPages(output), 3);
}

QTEST_MAIN(TestReportPrint)
#include "tst_report_print.moc"
