// The report's data source over the real directory data set.

#include "ReportTestSupport.h"

#include "engine/DataSet.h"
#include "platform/report/DataSetReportSource.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportRun.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace platform;
using namespace std::chrono_literals;

// Each test opens a fresh data set through open and walks a DataSetReportSource over it, either by
// hand or through a ReportRun.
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

private:
    QTemporaryDir m_dir;
    // Recreated by init and dropped by cleanup, so no filter, cursor or pending edit crosses from
    // one test to another.
    std::unique_ptr<engine::DataSet> m_table;

    // Surnames ИВАНОВ1.. and ПЕТРОВ1.. alternating; the note is required.
    void open(int records)
    {
        // Odd rows get ИВАНОВn and even rows ПЕТРОВn, and the house field holds n. Every row fills
        // the required note with П, so open(2) gives ИВАНОВ1/1 and ПЕТРОВ2/2.
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
        for (const char *field : {"Nsa_famili", "Nsa_initsi", "Nsa_street", "Nsa_home", "Nsa_room",
                                  "Nsa_tele"})
            xml += QByteArray("<FIELD attrname=\"") + field + "\" fieldtype=\"string\" WIDTH=\"30\"/>";
        xml += "<FIELD attrname=\"Nsa_prim\" fieldtype=\"string\" WIDTH=\"30\" required=\"true\"/>";
        xml += "</FIELDS><PARAMS/></METADATA><ROWDATA>\n";
        for (int i = 1; i <= records; ++i)
            xml += "<ROW Nsa_famili=\"" + QString(i % 2 ? "ИВАНОВ%1" : "ПЕТРОВ%1").arg(i).toUtf8()
                   + "\" Nsa_initsi=\"И.И.\" Nsa_street=\"МИРА\" Nsa_home=\"" + QByteArray::number(i)
                   + "\" Nsa_room=\"\" Nsa_tele=\"\" Nsa_prim=\"П\"/>\n";
        xml += "</ROWDATA></DATAPACKET>\n";
        const QString path = m_dir.filePath(QStringLiteral("abonix.xml"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
        file.close();
        m_table->setFileName(path.toStdString());
        m_table->open();
    }
    void filterSurnames(const char *prefix)
    {
        m_table->setFiltered(true);
        // The trailing asterisk matches surnames that begin with the prefix, so over six rows
        // ИВАНОВ keeps rows 1, 3 and 5.
        m_table->setFilter(std::string("Nsa_famili = '") + prefix + "*'");
    }
    QString currentSurname() const
    {
        // Reads the data set's cursor, not the source's, to show where a walk leaves the grid.
        const auto text = m_table->currentText(m_table->findField("Nsa_famili"));
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
};

void TestDataSetReportSource::init()
{
    m_table = std::make_unique<engine::DataSet>();
}

void TestDataSetReportSource::cleanup()
{
    m_table.reset();
}

void TestDataSetReportSource::walksTheSearchResult()
{
    // Five of ten rows pass ПЕТРОВ. After eof, the cursor and the source both rest on ПЕТРОВ10.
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
    QCOMPARE(source.text(QStringLiteral("NSA_FAMILI")), QStringLiteral("ИВАНОВ1"));
    QCOMPARE(source.text(QStringLiteral("nsa_home")), QStringLiteral("1"));
    // An unknown field name gives a null QString rather than an error.
    QCOMPARE(source.text(QStringLiteral("Nsa_nothing")), QString());
}

void TestDataSetReportSource::firstEndsAPendingEdit()
{
    open(3);
    // Row numbers start at 0, so this leaves an edit pending on ИВАНОВ3, which first posts before
    // walking. Two next calls then read the new value 99.
    m_table->moveToRow(2);
    m_table->setFieldText(m_table->findField("Nsa_home"), "99");
    QCOMPARE(m_table->state(), engine::DataSetState::Edit);
    DataSetReportSource source(m_table.get());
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
    // ИВАНОВ1 becomes СИДОРОВ1 and is posted by moving on, and ИВАНОВ5 becomes ПЕТРОВ5 and is left
    // pending. Only ИВАНОВ3 still passes, though the grid shows three rows.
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
    QVERIFY(!source.changedSinceFirst());
}

void TestDataSetReportSource::failingPostComesOutOfFirst()
{
    open(3);
    // Emptying the required note makes the post inside first throw, and the data set stays in
    // Edit.
    m_table->moveToRow(1);
    m_table->setFieldText(m_table->findField("Nsa_prim"), "");
    DataSetReportSource source(m_table.get());
    QVERIFY_THROWS_EXCEPTION(engine::DataSetError, source.first());
    QCOMPARE(m_table->state(), engine::DataSetState::Edit);
}

void TestDataSetReportSource::changesAfterFirstAreNoticed()
{
    open(6);
    DataSetReportSource source(m_table.get());
    source.first();
    source.next();
    QVERIFY(!source.changedSinceFirst());
    // A filter set after first marks the source changed until first runs again, this time over
    // three ИВАНОВ records.
    filterSurnames("ИВАНОВ");
    QVERIFY(source.changedSinceFirst());
    source.first();
    QVERIFY(!source.changedSinceFirst());
    QCOMPARE(source.recordCount(), 3);
}

void TestDataSetReportSource::settleMovesTheCursor()
{
    open(6);
    DataSetReportSource source(m_table.get());
    source.first();
    source.next();
    source.next();
    // After three records are walked the cursor is still on the first record, and settle moves it
    // to ИВАНОВ3.
    QCOMPARE(currentSurname(), QStringLiteral("ИВАНОВ1")); // the walk reads ahead
    source.settle();
    QCOMPARE(currentSurname(), QStringLiteral("ИВАНОВ3"));
}

void TestDataSetReportSource::closedDataSet()
{
    // The data set was never opened, so the source over it is inactive. A null data set is
    // inactive too.
    DataSetReportSource source(m_table.get());
    QVERIFY(!source.isActive());
    DataSetReportSource none(nullptr);
    QVERIFY(!none.isActive());
}

void TestDataSetReportSource::runLeavesCursorOnLastRecord()
{
    // 50 ИВАНОВ records at 38 a page: the stopped run leaves the cursor on the 39th, ИВАНОВ77
    // (2*39-1). The full run takes two pages and ends on the 50th, ИВАНОВ99 (2*50-1).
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
    while (!run.step(1000ms)) {
    }
    QCOMPARE(document.pageCount(), 2);
    QCOMPARE(currentSurname(), QStringLiteral("ИВАНОВ99"));
}

QTEST_MAIN(TestDataSetReportSource)
#include "tst_datasetreportsource.moc"
