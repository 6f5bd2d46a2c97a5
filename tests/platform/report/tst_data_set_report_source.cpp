// The report's data source over the real directory data set.

#include "support/ReportTestSupport.h"

#include "engine/DataSet.h"
#include "platform/report/DataSetReportSource.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportFile.h"
#include "platform/report/ReportRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;
using namespace std::chrono_literals;

// Every test gets a fresh data set from init and fills it through open. It then either walks a
// DataSetReportSource by hand with first, next and eof, or hands the source to a TestReport and
// drives a ReportRun into a ReportDocument.
class TestDataSetReportSource : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void walksTheSearchResult();
    void fieldsByNameInAnyCase();
    void firstEndsAPendingEdit();
    void walkLeavesOutPostedRecordsThatNoLongerPass();
    void failingPostComesOutOfFirst();
    void changesAfterFirstAreNoticed();
    void settleMovesTheCursor();
    void closedDataSet();
    void runLeavesCursorOnLastRecord();
    void pagesReferToRecords();
    void pagesKeepTheirTextsWhenTheDataSetChanges_data();
    void pagesKeepTheirTextsWhenTheDataSetChanges();
    void changeDuringARunKeepsThePagesDone();
    void savedFileHoldsTheRecordTexts();

private:
    // Holds the generated abonix.xml and any saved report file. It lives as long as the test
    // object, so each call to open rewrites the same file.
    QTemporaryDir m_dir;
    // Created by init and destroyed by cleanup around each test, so no filter, cursor position or
    // pending edit carries from one test to the next.
    std::unique_ptr<engine::DataSet> m_table;

    // Surnames ИВАНОВ1.. and ПЕТРОВ1.. alternating; the note is required.
    void open(int records)
    {
        // Writes a data packet of seven string fields, each 30 wide, with `records` rows, then
        // opens the data set on it. Odd rows get ИВАНОВn and even rows ПЕТРОВn, and the house
        // field holds n, so open(3) gives ИВАНОВ1/1, ПЕТРОВ2/2, ИВАНОВ3/3.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
        for (const char *field : {"Nsa_famili", "Nsa_initsi", "Nsa_street", "Nsa_home", "Nsa_room",
                                  "Nsa_tele"})
            xml += QByteArray("<FIELD attrname=\"") + field + "\" fieldtype=\"string\" WIDTH=\"30\"/>";
        // Only Nsa_prim is required and every row fills it with П, so a post fails only after a
        // test empties it, as failingPostComesOutOfFirst does.
        xml += "<FIELD attrname=\"Nsa_prim\" fieldtype=\"string\" WIDTH=\"30\" required=\"true\"/>";
        xml += "</FIELDS><PARAMS/></METADATA><ROWDATA>\n";
        for (int i = 1; i <= records; ++i)
            xml += "<ROW Nsa_famili=\"" + QString(i % 2 ? "ИВАНОВ%1" : "ПЕТРОВ%1").arg(i).toUtf8()
                   + "\" Nsa_initsi=\"И.И.\" Nsa_street=\"МИРА\" Nsa_home=\"" + QByteArray::number(i)
                   + "\" Nsa_room=\"\" Nsa_tele=\"\" Nsa_prim=\"П\"/>\n";
        xml += "</ROWDATA></DATAPACKET>\n";
        const QString path = m_dir.filePath(QStringLiteral("abonix.xml"));
        QFile file(path);
        // If the file cannot be opened, QVERIFY records the failure and returns from this helper,
        // leaving the data set unopened.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
        file.close();
        // The file name is set before open so the data set reads the file just written.
        m_table->setFileName(path.toStdString());
        m_table->open();
    }
    void filterSurnames(const char *prefix)
    {
        // Builds an expression such as Nsa_famili = 'ПЕТРОВ*'. In these tests the trailing
        // asterisk matches each surname that starts with the prefix, so over ten rows ПЕТРОВ keeps
        // rows 2, 4, 6, 8 and 10.
        m_table->setFiltered(true);
        m_table->setFilter(std::string("Nsa_famili = '") + prefix + "*'");
    }
    // Every record text of a document's detail bands, page by page.
    static QStringList recordTexts(const ReportDocument &document)
    {
        // Reads every text from the document itself, never from the data set, so tests can compare
        // what the pages hold before and after the data set changes. With printDirectoryFields
        // each detail band adds surname, house and note in that order, so record k's texts sit at
        // k*3 to k*3+2.
        QStringList texts;
        for (int page = 0; page < document.pageCount(); ++page)
            for (int b = 0; b < document.bandCount(page); ++b) {
                const ReportDocument::PrintedBand band = document.band(page, b);
                if (band.band == 2) // the detail band
                    for (int e = 0; e < 3; ++e)
                        texts << document.text(band, e);
            }
        return texts;
    }
    // The test report with its detail band printing surname, house and note.
    static void printDirectoryFields(reporttest::TestReport &t)
    {
        // Needs a detail band with at least three elements. The house field is given as NSA_HOME.
        // Field lookup ignores case, as fieldsByNameInAnyCase checks, so this still finds
        // Nsa_home.
        const auto &elements = t.detail->elements();
        elements[0]->setDataField(QStringLiteral("Nsa_famili"));
        elements[1]->setDataField(QStringLiteral("NSA_HOME"));
        elements[2]->setDataField(QStringLiteral("Nsa_prim"));
    }
    QString currentSurname() const
    {
        // Reads the data set's own cursor rather than the source, which lets tests see where a
        // walk or a run leaves the grid's current record.
        const auto text = m_table->currentText(m_table->findField("Nsa_famili"));
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
};

void TestDataSetReportSource::init()
{
    // The new data set stays closed until open is called, which closedDataSet relies on.
    m_table = std::make_unique<engine::DataSet>();
}

void TestDataSetReportSource::cleanup()
{
    m_table.reset();
}

void TestDataSetReportSource::walksTheSearchResult()
{
    // Ten rows filtered to ПЕТРОВ leave the five even ones. After the walk reaches eof, the data
    // set cursor and the source both stay on the last record, ПЕТРОВ10, instead of moving past it.
    open(10);
    filterSurnames("ПЕТРОВ");
    DataSetReportSource source(m_table.get());
    QVERIFY(source.isActive());
    source.first();
    QCOMPARE(source.recordCount(), 5);
    QStringList walked;
    while (!source.eof()) {
        walked << source.text(QStringLiteral("Nsa_famili"));
        source.next();
    }
    QCOMPARE(walked, (QStringList{"ПЕТРОВ2", "ПЕТРОВ4", "ПЕТРОВ6", "ПЕТРОВ8", "ПЕТРОВ10"}));
    QCOMPARE(currentSurname(), QStringLiteral("ПЕТРОВ10"));
    QCOMPARE(source.text(QStringLiteral("Nsa_famili")), QStringLiteral("ПЕТРОВ10"));
}

void TestDataSetReportSource::fieldsByNameInAnyCase()
{
    open(2);
    DataSetReportSource source(m_table.get());
    source.first();
    // Field names match in any case, and an unknown name yields a null QString rather than an
    // error.
    QCOMPARE(source.text(QStringLiteral("NSA_FAMILI")), QStringLiteral("ИВАНОВ1"));
    QCOMPARE(source.text(QStringLiteral("nsa_home")), QStringLiteral("1"));
    QCOMPARE(source.text(QStringLiteral("Nsa_nothing")), QString());
}

void TestDataSetReportSource::firstEndsAPendingEdit()
{
    open(3);
    // Row numbers start at 0, so this edits the house of the third record, ИВАНОВ3, and leaves the
    // edit pending.
    m_table->moveToRow(2);
    m_table->setFieldText(m_table->findField("Nsa_home"), "99");
    QCOMPARE(m_table->state(), engine::DataSetState::Edit);
    DataSetReportSource source(m_table.get());
    // first posts the pending edit, moving the data set back to Browse, and does not count its own
    // post as a change since first. Two next calls then reach that third record and read 99.
    source.first();
    QCOMPARE(m_table->state(), engine::DataSetState::Browse);
    QVERIFY(!source.changedSinceFirst());
    source.next();
    source.next();
    QCOMPARE(source.text(QStringLiteral("Nsa_home")), QStringLiteral("99"));
}

// A record changed in the grid after the search stays in the grid's rows,
// but the report prints only the records that pass the filter.
void TestDataSetReportSource::walkLeavesOutPostedRecordsThatNoLongerPass()
{
    // Filtering six rows to ИВАНОВ leaves rows 1, 3 and 5. The first is renamed СИДОРОВ1 and
    // posted by moving on. The third is renamed ПЕТРОВ5 and left pending for first to post. Only
    // ИВАНОВ3 still passes, so the source counts one record while the grid still shows three.
    open(6);
    filterSurnames("ИВАНОВ");
    const int famili = m_table->findField("Nsa_famili");
    m_table->setFieldText(famili, "СИДОРОВ1");
    m_table->next(); // posted; still shown where it stood
    m_table->next();
    m_table->setFieldText(famili, "ПЕТРОВ5"); // pending when the run starts
    QCOMPARE(m_table->rowCount(), 3);

    DataSetReportSource source(m_table.get());
    source.first();
    QCOMPARE(source.recordCount(), 1);
    QStringList walked;
    while (!source.eof()) {
        walked << source.text(QStringLiteral("Nsa_famili"));
        source.next();
    }
    QCOMPARE(walked, QStringList{"ИВАНОВ3"});
    // The post made by first itself does not mark the source as changed.
    QVERIFY(!source.changedSinceFirst());
}

void TestDataSetReportSource::failingPostComesOutOfFirst()
{
    // Emptying the required note on row 1 makes the post inside first fail. The DataSetError comes
    // straight out of first, and the data set stays in Edit.
    open(3);
    m_table->moveToRow(1);
    m_table->setFieldText(m_table->findField("Nsa_prim"), "");
    DataSetReportSource source(m_table.get());
    QVERIFY_THROWS_EXCEPTION(engine::DataSetError, source.first());
    QCOMPARE(m_table->state(), engine::DataSetState::Edit);
}

void TestDataSetReportSource::changesAfterFirstAreNoticed()
{
    // Setting a filter after first marks the source changed. A new first rebuilds the walk from
    // the filter, giving three ИВАНОВ rows of six, and clears the mark.
    open(6);
    DataSetReportSource source(m_table.get());
    source.first();
    source.next();
    QVERIFY(!source.changedSinceFirst());
    filterSurnames("ИВАНОВ");
    QVERIFY(source.changedSinceFirst());
    source.first();
    QVERIFY(!source.changedSinceFirst());
    QCOMPARE(source.recordCount(), 3);
}

void TestDataSetReportSource::settleMovesTheCursor()
{
    // While walking, the source moves ahead without moving the data set's cursor, which stays on
    // the first record. settle then puts the cursor on the source's current record, the third,
    // ИВАНОВ3.
    open(6);
    DataSetReportSource source(m_table.get());
    source.first();
    source.next();
    source.next();
    QCOMPARE(currentSurname(), QStringLiteral("ИВАНОВ1")); // the walk reads ahead
    source.settle();
    QCOMPARE(currentSurname(), QStringLiteral("ИВАНОВ3"));
}

void TestDataSetReportSource::closedDataSet()
{
    // m_table exists but was never opened here, so the source is inactive. A null data set also
    // gives an inactive source.
    DataSetReportSource source(m_table.get());
    QVERIFY(!source.isActive());
    DataSetReportSource none(nullptr);
    QVERIFY(!none.isActive());
}

void TestDataSetReportSource::runLeavesCursorOnLastRecord()
{
    // 100 rows filtered to ИВАНОВ give 50 records, and at 38 records a page the run needs two
    // pages. The stopped run leaves the cursor on the 39th record, ИВАНОВ77 (2*39-1), and the full
    // run leaves it on the 50th, ИВАНОВ99 (2*50-1).
    open(100);
    filterSurnames("ИВАНОВ");
    reporttest::TestReport t;
    DataSetReportSource source(m_table.get());
    t.report.setDataSource(&source);

    ReportDocument stopped(t.report.layoutSnapshot());
    ReportRun partial(t.report, stopped);
    QVERIFY(!partial.step(1000ms)); // the first page: 38 records
    partial.stop();
    QCOMPARE(currentSurname(), QStringLiteral("ИВАНОВ77")); // the 39th, where it stood

    ReportDocument document(t.report.layoutSnapshot());
    ReportRun run(t.report, document);
    // step returns true once the run is complete, so this loop drives the run to its end.
    while (!run.step(1000ms)) {
    }
    QCOMPARE(document.pageCount(), 2);
    QCOMPARE(currentSurname(), QStringLiteral("ИВАНОВ99"));
}

void TestDataSetReportSource::pagesReferToRecords()
{
    // The pages hold the record bands by the records' numbers; the texts are
    // read from the records when drawn.
    open(40);
    // With 40 records the first page holds records 0 to 37 and the second starts at 38. Band 0 of
    // each page is the page header, which stores its own texts and so has record -1. Band 1 is the
    // first detail band.
    reporttest::TestReport t;
    printDirectoryFields(t);
    DataSetReportSource source(m_table.get());
    t.report.setDataSource(&source);
    ReportDocument document(t.report.layoutSnapshot());
    ReportRun run(t.report, document);
    while (!run.step(1000ms)) {
    }
    QCOMPARE(document.pageCount(), 2);
    QCOMPARE(document.band(0, 1).record, 0);
    QCOMPARE(document.band(1, 1).record, 38);
    QCOMPARE(document.band(0, 0).record, -1); // the page header holds its own texts
    const QStringList texts = recordTexts(document);
    // Forty records give three texts each. The last triple belongs to record 39, the even row
    // ПЕТРОВ40.
    QCOMPARE(texts.size(), 40 * 3);
    QCOMPARE(texts.mid(0, 3), (QStringList{"ИВАНОВ1", "1", "П"}));
    QCOMPARE(texts.mid(39 * 3, 3), (QStringList{"ПЕТРОВ40", "40", "П"}));
}

void TestDataSetReportSource::pagesKeepTheirTextsWhenTheDataSetChanges_data()
{
    // Each row names a change by a number that the switch in the test body acts on.
    QTest::addColumn<int>("change");
    QTest::newRow("a new search") << 0;
    QTest::newRow("a field typed into") << 1;
    QTest::newRow("an edit posted") << 2;
    QTest::newRow("an edit cancelled") << 3;
    QTest::newRow("a record deleted") << 4;
    QTest::newRow("a record inserted") << 5;
    QTest::newRow("the data set closed") << 6;
    QTest::newRow("the data source gone") << 7;
    QTest::newRow("two changes") << 8;
}

void TestDataSetReportSource::pagesKeepTheirTextsWhenTheDataSetChanges()
{
    // The preview keeps showing its pages whatever happens to the records
    // after they were printed.
    QFETCH(int, change);
    // 50 records are printed in full and their texts taken. One change is then made, and the texts
    // read again must match. Row 7 destroys the source before deleting a record, so the pages must
    // not need the source any more.
    open(50);
    reporttest::TestReport t;
    printDirectoryFields(t);
    auto source = std::make_unique<DataSetReportSource>(m_table.get());
    t.report.setDataSource(source.get());
    ReportDocument document(t.report.layoutSnapshot());
    ReportRun run(t.report, document);
    while (!run.step(1000ms)) {
    }
    const QStringList before = recordTexts(document);
    const int home = m_table->findField("Nsa_home");
    // Every change works on the first record, whose texts are the first ones printed.
    m_table->moveToRow(0);
    switch (change) {
    case 0: filterSurnames("ПЕТРОВ"); break;
    // Field 0 is Nsa_famili, the first field that open declares.
    case 1: m_table->setFieldText(0, "СИДОРОВ"); break;
    case 2: m_table->setFieldText(home, "77"); m_table->post(); break;
    case 3: m_table->setFieldText(home, "77"); m_table->cancel(); break;
    case 4: m_table->remove(); break;
    case 5: m_table->insert(); m_table->setFieldText(0, "НОВЫЙ"); break;
    case 6: m_table->close(); break;
    case 7: source.reset(); m_table->remove(); break;
    case 8: m_table->remove(); filterSurnames("ИВАНОВ"); break;
    }
    QCOMPARE(recordTexts(document), before);
}

void TestDataSetReportSource::changeDuringARunKeepsThePagesDone()
{
    // An edit while the run is under way (no records appear or vanish, so
    // the run goes on): the pages done keep the texts they were made with,
    // the pages still to come show the new ones.
    open(80);
    // With 80 records the first step ends with one page, holding records 0 to 37. Row 0 is already
    // printed and keeps ИВАНОВ1, while row 70 is printed after the edit and shows СИДОРОВ. These
    // edits change no record count, and restartedInLastStep stays false.
    reporttest::TestReport t;
    printDirectoryFields(t);
    DataSetReportSource source(m_table.get());
    t.report.setDataSource(&source);
    ReportDocument document(t.report.layoutSnapshot());
    ReportRun run(t.report, document);
    QVERIFY(!run.step(1000ms)); // the first page
    QCOMPARE(document.pageCount(), 1);
    for (const int row : {0, 70}) {
        m_table->moveToRow(row);
        m_table->setFieldText(0, "СИДОРОВ");
        m_table->post();
    }
    while (!run.step(1000ms)) {
    }
    QVERIFY(!run.restartedInLastStep());
    const QStringList texts = recordTexts(document);
    QCOMPARE(texts.size(), 80 * 3);
    QCOMPARE(texts[0], QStringLiteral("ИВАНОВ1"));
    QCOMPARE(texts[70 * 3], QStringLiteral("СИДОРОВ"));
    // Closing the data set afterwards leaves every text as printed.
    m_table->close();
    QCOMPARE(recordTexts(document), texts);
}

void TestDataSetReportSource::savedFileHoldsTheRecordTexts()
{
    // A report file stands on its own: loaded without the data set, it
    // shows the same pages.
    open(45);
    // 45 records are saved to records.QRP. The source and the data set are then destroyed before
    // loading, so the loaded document can only use what the file holds.
    reporttest::TestReport t;
    printDirectoryFields(t);
    auto source = std::make_unique<DataSetReportSource>(m_table.get());
    t.report.setDataSource(source.get());
    ReportDocument document(t.report.layoutSnapshot());
    ReportRun run(t.report, document);
    while (!run.step(1000ms)) {
    }
    const QString path = m_dir.filePath(QStringLiteral("records.QRP"));
    ReportFile::save(document, path);
    source.reset();
    m_table.reset();
    const auto loaded = ReportFile::load(path);
    QCOMPARE(loaded->pageCount(), document.pageCount());
    QCOMPARE(recordTexts(*loaded), recordTexts(document));
    // Besides the record texts, each page's band count, each band's top and kind, and the page
    // header's element 1 text must survive the round trip.
    for (int page = 0; page < document.pageCount(); ++page) {
        QCOMPARE(loaded->bandCount(page), document.bandCount(page));
        for (int b = 0; b < document.bandCount(page); ++b) {
            QCOMPARE(loaded->band(page, b).top, document.band(page, b).top);
            QCOMPARE(loaded->band(page, b).band, document.band(page, b).band);
        }
        QCOMPARE(loaded->text(loaded->band(page, 0), 1), document.text(document.band(page, 0), 1));
    }
}

QTEST_MAIN(TestDataSetReportSource)
#include "tst_data_set_report_source.moc"
