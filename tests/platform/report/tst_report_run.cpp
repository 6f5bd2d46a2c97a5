// The page run: how records become pages, what each page header carries, and
// how a run treats its data source.

#include "support/ReportTestSupport.h"

#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRun.h"

#include <QLocale>
#include <QtTest>

using namespace platform;
using namespace reporttest;
using namespace std::chrono_literals;

namespace {

// The values follow the order in which TestReport creates its bands: header, footer, then detail.
constexpr int kHeader = 0, kFooter = 1, kDetail = 2; // band indexes in the layout

// Builds a document from the report's layout and steps the run with a one-second budget per step
// until step() returns true, which marks the run finished; the document outlives the run that
// filled it.
std::shared_ptr<ReportDocument> runAll(const Report &report)
{
    auto document = std::make_shared<ReportDocument>(report.layoutSnapshot());
    ReportRun run(report, *document);
    while (!run.step(1000ms)) {
    }
    return document;
}

int detailCount(const ReportDocument &document, int page)
{
    int count = 0;
    // Each band on the page adds one when its layout index is the detail band's, so the header and
    // footer add nothing.
    for (int b = 0; b < document.bandCount(page); ++b)
        count += document.band(page, b).band == kDetail;
    return count;
}

} // namespace

class TestReportRun : public QObject {
    Q_OBJECT

private slots:
    void pagesForRecordCounts_data();
    void pagesForRecordCounts();
    void bandPositions();
    void emptyResultGivesOnePage_data();
    void emptyResultGivesOnePage();
    void pageNumberOnEveryPage();
    void recordTextsAndMissingField();
    void cursorLeftOnLastRecord();
    void captionsReadWhenHeaderPrints();
    void changedSourceStartsAgain();
    void failureComesOutOfStep();
    void progress();
    void dateTimeText_data();
    void dateTimeText();
};

void TestReportRun::pagesForRecordCounts_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("perPage");
    QTest::newRow("one") << 1 << QList<int>{1};
    // The header ends 447 tenths down and detail lines are 61 apart, so 38 lines end at 447 + 38 ×
    // 61 = 2765, while a 39th would end at 2826, below where the footer begins; hence 38 per page.
    QTest::newRow("38 fill one page") << 38 << QList<int>{38};
    QTest::newRow("39 spill onto a second") << 39 << QList<int>{38, 1};
    QTest::newRow("76") << 76 << QList<int>{38, 38};
    QTest::newRow("77") << 77 << QList<int>{38, 38, 1};
}

void TestReportRun::pagesForRecordCounts()
{
    QFETCH(int, records);
    QFETCH(QList<int>, perPage);
    TestReport t;
    FakeSource source;
    source.fill(records);
    t.report.setDataSource(&source);

    const auto document = runAll(t.report);
    QCOMPARE(document->pageCount(), perPage.size());
    for (int page = 0; page < document->pageCount(); ++page) {
        QCOMPARE(detailCount(*document, page), perPage[page]);
        // Every page opens with the full header and closes with the footer.
        QCOMPARE(document->band(page, 0).band, kHeader);
        // The footer is the last band, however many detail lines come before it.
        const int last = document->bandCount(page) - 1;
        QCOMPARE(document->band(page, last).band, kFooter);
    }
}

void TestReportRun::bandPositions()
{
    TestReport t;
    FakeSource source;
    source.fill(3);
    t.report.setDataSource(&source);
    const auto document = runAll(t.report);

    // Header at the top margin; it ends 44.7 mm down (its height rounded to
    // whole tenths), detail lines follow 6.1 mm apart; the footer stands on
    // the bottom margin.
    QCOMPARE(document->band(0, 0).top, 100.0f);
    QCOMPARE(document->band(0, 1).top, 447.0f);
    QCOMPARE(document->band(0, 2).top, 508.0f);
    QCOMPARE(document->band(0, 3).top, 569.0f);
    // Band 4 is the footer after three detail lines; its top is the sheet's 2970 less the 100
    // bottom margin and the footer height, compared within 0.01 rather than exactly.
    QVERIFY(qAbs(document->band(0, 4).top - (2970 - 100 - pixelsToTenths(26))) < 0.01);
}

void TestReportRun::emptyResultGivesOnePage_data()
{
    QTest::addColumn<bool>("active");
    // The source is active but holds no rows, so first() leaves it at eof at once.
    QTest::newRow("nothing passes") << true;
    QTest::newRow("data set closed") << false;
}

void TestReportRun::emptyResultGivesOnePage()
{
    QFETCH(bool, active);
    TestReport t;
    FakeSource source;
    source.active = active;
    t.report.setDataSource(&source);

    const auto document = runAll(t.report);
    QCOMPARE(document->pageCount(), 1);
    // Header, one blank detail line and footer: the detail band still prints once when there are
    // no records to show.
    QCOMPARE(document->bandCount(0), 3);
    const auto &detail = document->band(0, 1);
    QCOMPARE(detail.band, kDetail);
    for (int e = 0; e < 3; ++e)
        QCOMPARE(document->text(detail, e), QString());
    // Element 1 of the header is the page-number element, whose text is its fixed prefix followed
    // by the page number.
    QCOMPARE(document->text(document->band(0, 0), 1), QStringLiteral("Лист 1"));
    // An inactive source is never rewound, while an active empty one is rewound once.
    QCOMPARE(source.firstCalls, active ? 1 : 0);
}

void TestReportRun::pageNumberOnEveryPage()
{
    TestReport t;
    FakeSource source;
    source.fill(380);
    t.report.setDataSource(&source);
    const auto document = runAll(t.report);

    // 380 records are exactly ten pages of 38.
    QCOMPARE(document->pageCount(), 10);
    for (int page = 0; page < 10; ++page)
        QCOMPARE(document->text(document->band(page, 0), 1),
                 QStringLiteral("Лист ") + QString::number(page + 1));
}

void TestReportRun::recordTextsAndMissingField()
{
    TestReport t;
    // These names differ in case from the elements' "name" and "CODE"; FakeSource::text compares
    // without regard to case, so both still resolve, while "Note" finds nothing and yields an
    // empty text.
    FakeSource source({QStringLiteral("NAME"), QStringLiteral("code")}); // no "Note"
    source.fill(40);
    t.report.setDataSource(&source);
    const auto document = runAll(t.report);

    // Band 0 of every page is the header, so band 1 is that page's first detail line.
    const auto &second = document->band(1, 1); // record 39, first on page 2
    QCOMPARE(document->text(second, 0), QStringLiteral("NAME39"));
    QCOMPARE(document->text(second, 1), QStringLiteral("code39"));
    QCOMPARE(document->text(second, 2), QString());
}

void TestReportRun::cursorLeftOnLastRecord()
{
    TestReport t;
    FakeSource source;
    source.fill(50);
    t.report.setDataSource(&source);
    runAll(t.report);
    // next() on the last record sets eof without moving, so the cursor stays on index 49, the 50th
    // row, and the run rewound the source only once.
    QCOMPARE(source.current(), 49);
    QCOMPARE(source.firstCalls, 1);
}

void TestReportRun::captionsReadWhenHeaderPrints()
{
    TestReport t;
    FakeSource source;
    source.fill(100);
    t.report.setDataSource(&source);
    ReportDocument document(t.report.layoutSnapshot());
    ReportRun run(t.report, document);

    // The first step ends as soon as the first page is complete.
    QVERIFY(!run.step(1000ms));
    QCOMPARE(document.pageCount(), 1);
    // Changed between steps: page 1 is already complete with the old caption, while each later
    // page's header reads the caption anew when it prints.
    t.caption->setCaption(QStringLiteral("НОВОЕ"));
    while (!run.step(1000ms)) {
    }
    QCOMPARE(document.text(document.band(0, 0), 0), QStringLiteral("Условие"));
    QCOMPARE(document.text(document.band(1, 0), 0), QStringLiteral("НОВОЕ"));
    // 100 records make pages of 38, 38 and 24, so a third page exists.
    QCOMPARE(document.text(document.band(2, 0), 0), QStringLiteral("НОВОЕ"));
}

void TestReportRun::changedSourceStartsAgain()
{
    TestReport t;
    FakeSource source;
    source.fill(100);
    t.report.setDataSource(&source);
    ReportDocument document(t.report.layoutSnapshot());
    ReportRun run(t.report, document);

    QVERIFY(!run.step(1000ms));
    // 39 rows are one full page plus one record.
    source.fill(39);
    // changedSinceFirst() now reports true until the next first() clears it.
    source.changed = true;
    // The pages so far go; the run starts again on the new records.
    run.step(1000ms);
    QVERIFY(run.restartedInLastStep());
    while (!run.step(1000ms)) {
    }
    // The finishing step ran without a restart, because the second first() cleared the changed
    // flag.
    QVERIFY(!run.restartedInLastStep());
    QCOMPARE(source.firstCalls, 2);
    QCOMPARE(document.pageCount(), 2);
    // The second page holds the 39th record alone.
    QCOMPARE(detailCount(document, 1), 1);
}

void TestReportRun::failureComesOutOfStep()
{
    TestReport t;
    FakeSource source;
    source.fill(5);
    source.failOnFirst = true;
    t.report.setDataSource(&source);
    ReportDocument document(t.report.layoutSnapshot());
    ReportRun run(t.report, document);
    // first() throws before any page is laid out, and step() lets the exception through rather
    // than catching it.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, run.step(1000ms));
    QCOMPARE(document.pageCount(), 0);
}

void TestReportRun::progress()
{
    TestReport t;
    FakeSource source;
    source.fill(76);
    t.report.setDataSource(&source);
    ReportDocument document(t.report.layoutSnapshot());
    ReportRun run(t.report, document);
    QCOMPARE(run.progress(), 0);
    QVERIFY(!run.step(1000ms));
    // After the first page, 38 of 76 records are done: 38 × 100 / 76 = 50.
    QCOMPARE(run.progress(), 38 * 100 / 76);
    // The second step lays out the remaining 38 records and ends the run.
    QVERIFY(run.step(1000ms));
    QCOMPARE(run.progress(), 100);
}

void TestReportRun::dateTimeText_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<bool>("withTime");
    QTest::newRow("afternoon") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)) << true;
    // One second past midnight still counts as having a time.
    QTest::newRow("a second past midnight") << QDateTime(QDate(2024, 3, 5), QTime(0, 0, 1)) << true;
    // Exactly midnight gives the date alone.
    QTest::newRow("midnight") << QDateTime(QDate(2024, 3, 5), QTime(0, 0)) << false;
}

void TestReportRun::dateTimeText()
{
    QFETCH(QDateTime, moment);
    QFETCH(bool, withTime);
    // The expected date is built with the system locale's short format, so reportDateTimeText is
    // held to that same locale and format.
    const QLocale locale = QLocale::system();
    const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
    const QString text = reportDateTimeText(moment);
    if (!withTime) {
        QCOMPARE(text, date);
        return;
    }
    // Date and time are joined by a single space.
    QVERIFY2(text.startsWith(date + QLatin1Char(' ')), qPrintable(text));
    // Minutes and seconds, whatever the hours look like; no time zone.
    const QString minutesSeconds = moment.time().toString(QStringLiteral("mm:ss"));
    // The seconds either end the text or are followed by a space and a suffix, such as the one a
    // 12-hour locale adds.
    QVERIFY2(text.endsWith(minutesSeconds) || text.contains(minutesSeconds + QLatin1Char(' ')),
             qPrintable(text));
    QVERIFY2(!text.contains(moment.timeZoneAbbreviation()), qPrintable(text));
}

// Runs every private slot as a test case, each data-driven one once per row of its _data table.
QTEST_MAIN(TestReportRun)
#include "tst_report_run.moc"
