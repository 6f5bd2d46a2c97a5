// Report files: what is saved loads back as the same pages; anything else
// fails with a clear message.

#include "support/ReportTestSupport.h"

#include "platform/report/ReportDocument.h"
#include "platform/report/ReportFile.h"
#include "platform/report/ReportRun.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>

using namespace platform;
using namespace reporttest;
using namespace std::chrono_literals;

namespace {

// Builds a finished document from a fresh TestReport and FakeSource with the given number of
// records; for more than one record the rows are replaced by texts with Cyrillic names, so only
// the second row (index 1) carries the 70000-character text.
std::shared_ptr<ReportDocument> generate(int records)
{
    TestReport t;
    FakeSource source;
    source.fill(records);
    // A text long enough to need the long length form of the pool.
    if (records > 0) {
        // Each row holds three texts, the last one empty, so an empty string is also saved and
        // loaded.
        std::vector<QStringList> rows;
        for (int r = 0; r < records; ++r)
            rows.push_back({QStringLiteral("ИВАНОВ%1").arg(r),
                            r == 1 ? QString(70000, QLatin1Char('x')) : QStringLiteral("И.И."),
                            QString()});
        source.setRows(rows);
    }
    t.report.setDataSource(&source);
    auto document = std::make_shared<ReportDocument>(t.report.layoutSnapshot());
    ReportRun run(t.report, *document);
    // Each step gets up to 1000 ms and returns true once the run is done, so this loop runs the
    // report to its end before the document is returned.
    while (!run.step(1000ms)) {
    }
    return document;
}

// QVERIFY returns only from this helper; a failed open is recorded, but the calling test goes on
// and then fails on the load's message.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened gives an empty QByteArray, just as an empty file would.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each private slot is one test run by QTEST_MAIN, and each _data slot gives the rows for the slot
// of the same name.
class TestReportFile : public QObject {
    Q_OBJECT

private slots:
    void saveThenLoadGivesSamePages_data();
    void saveThenLoadGivesSamePages();
    void badFilesFail_data();
    void badFilesFail();
    void impossibleNumbersFail_data();
    void impossibleNumbersFail();
    void missingFileFails();
    void textsLargerThanAChunk();

private:
    // One temporary directory serves every test for the life of the object; fixed names such as
    // bad.QRP are written over on each data row.
    QTemporaryDir m_dir;
};

void TestReportFile::saveThenLoadGivesSamePages_data()
{
    QTest::addColumn<int>("records");
    QTest::newRow("empty report") << 0;
    // 100 records of FakeSource fill three pages, so this row covers bands that run across page
    // breaks.
    QTest::newRow("three pages") << 100;
}

void TestReportFile::saveThenLoadGivesSamePages()
{
    QFETCH(int, records);
    const auto saved = generate(records);
    const QString path = m_dir.filePath(QStringLiteral("pages.QRP"));
    ReportFile::save(*saved, path);
    const auto loaded = ReportFile::load(path);

    QVERIFY(loaded->layout() == saved->layout());
    QCOMPARE(loaded->pageCount(), saved->pageCount());
    for (int page = 0; page < saved->pageCount(); ++page) {
        QCOMPARE(loaded->bandCount(page), saved->bandCount(page));
        for (int b = 0; b < saved->bandCount(page); ++b) {
            const auto &a = saved->band(page, b);
            const auto &c = loaded->band(page, b);
            QCOMPARE(c.band, a.band);
            QCOMPARE(c.top, a.top);
            // The number of elements is read from the saved layout's definition of the band, found
            // by the band's layout index a.band.
            const auto elements = int(saved->layout().bands[a.band].elements.size());
            for (int e = 0; e < elements; ++e)
                QCOMPARE(loaded->text(c, e), saved->text(a, e));
        }
    }
}

void TestReportFile::badFilesFail_data()
{
    QTest::addColumn<int>("damage"); // 0 not a report, 1 flipped byte, 2 truncated, 3 newer version
    // The message is compared in full: a wrong signature, a changed byte and a cut file must be
    // told apart from an unknown version, which quotes the number it read.
    QTest::addColumn<QString>("message");
    QTest::newRow("not a report file") << 0 << "The file is not a report file.";
    QTest::newRow("a byte changed") << 1 << "The report file is damaged.";
    QTest::newRow("cut short") << 2 << "The report file is damaged.";
    QTest::newRow("newer version") << 3
                                   << "The report file has version 2, which this program can't read.";
}

void TestReportFile::badFilesFail()
{
    QFETCH(int, damage);
    QFETCH(QString, message);
    const QString path = m_dir.filePath(QStringLiteral("bad.QRP"));
    // Each row starts from a good 40-record file, so only the damage chosen below makes the load
    // fail.
    ReportFile::save(*generate(40), path);
    QByteArray bytes = readBytes(path);
    switch (damage) {
    case 0: bytes = "Just some text, not a report.\n"; break;
    // XOR with 0x20 flips a single bit of the middle byte, which leaves the length unchanged.
    case 1: bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20); break;
    case 2: bytes.chop(100); break;
    // Setting byte 11 gives version 2 only if bytes 8 to 10 are zero in the saved file, which the
    // expected message relies on.
    case 3: bytes[11] = 2; break; // the version follows the 8-byte signature, big-endian
    }
    writeBytes(path, bytes);
    try {
        ReportFile::load(path);
        // Reached only when load returns normally; any exception other than ReportFileError leaves
        // the test as an error.
        QFAIL("a bad file loaded");
    } catch (const ReportFileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

// A layout change that a sound file never holds, applied before saving.
using LayoutDamage = std::function<void(ReportLayout &)>;
// Registering the std::function type lets QTest::addColumn and QFETCH carry a lambda as a column.
Q_DECLARE_METATYPE(LayoutDamage)

void TestReportFile::impossibleNumbersFail_data()
{
    // damage changes the layout, bandTop places band 0 on the page, and what is the phrase the
    // load error must name.
    QTest::addColumn<LayoutDamage>("damage");
    QTest::addColumn<double>("bandTop");
    QTest::addColumn<QString>("what");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Builds a damage that writes one double of PageSetup through a member pointer; the value is
    // captured by copy, so it outlives this data function.
    const auto page = [](double PageSetup::*member, double value) {
        return LayoutDamage([=](ReportLayout &l) { l.page.*member = value; });
    };
    const auto element = [](double ElementLayout::*member, double value) {
        return LayoutDamage([=](ReportLayout &l) { l.bands[0].elements[0].*member = value; });
    };
    const LayoutDamage none = [](ReportLayout &) {};
    QTest::newRow("page width 0") << page(&PageSetup::width, 0) << 0.0 << "the page width";
    QTest::newRow("page width NaN") << page(&PageSetup::width, nan) << 0.0 << "the page width";
    QTest::newRow("page width 1e300") << page(&PageSetup::width, 1e300) << 0.0 << "the page width";
    QTest::newRow("page width negative") << page(&PageSetup::width, -2100) << 0.0 << "the page width";
    QTest::newRow("page length infinite") << page(&PageSetup::length, inf) << 0.0 << "the page length";
    // The field changed is the left margin, yet the expected phrase names the right margin.
    QTest::newRow("margins wider than the page")
        << page(&PageSetup::leftMargin, 2050) << 0.0 << "the right margin";
    QTest::newRow("negative top margin") << page(&PageSetup::topMargin, -1) << 0.0 << "the top margin";
    QTest::newRow("no columns")
        << LayoutDamage([](ReportLayout &l) { l.page.columns = 0; }) << 0.0 << "the number of columns";
    QTest::newRow("band height NaN")
        << LayoutDamage([=](ReportLayout &l) { l.bands[0].height = nan; }) << 0.0 << "a band's height";
    QTest::newRow("frame width infinite")
        << LayoutDamage([=](ReportLayout &l) { l.bands[0].frame.widthPoints = inf; }) << 0.0
        << "a band's frame width";
    QTest::newRow("element left -1e300") << element(&ElementLayout::left, -1e300) << 0.0
                                         << "an element's left edge";
    QTest::newRow("element width NaN") << element(&ElementLayout::width, nan) << 0.0
                                       << "an element's width";
    QTest::newRow("font size 0")
        << LayoutDamage([](ReportLayout &l) { l.bands[0].elements[0].font.pointSize = 0; }) << 0.0
        << "a font's size";
    // The only row with an intact layout: the bad number here is band 0's place on its page.
    QTest::newRow("band placed at infinity") << none << inf << "a band's place on its page";
}

// The document is built by hand, not by a ReportRun, so the bad numbers reach the file as they
// are; save must accept them, and only load must refuse.
void TestReportFile::impossibleNumbersFail()
{
    QFETCH(LayoutDamage, damage);
    QFETCH(double, bandTop);
    QFETCH(QString, what);
    TestReport t;
    // A new ReportLayout is built from the snapshot, and damage changes that one rather than the
    // report's layout.
    auto layout = std::make_shared<ReportLayout>(*t.report.layoutSnapshot());
    damage(*layout);
    ReportDocument document(layout);
    document.beginBand(0, bandTop);
    // One text per element of band 0, so the band is complete and the load can only fail on the
    // bad number.
    for (std::size_t e = 0; e < layout->bands[0].elements.size(); ++e)
        document.addText(QStringLiteral("x"));
    document.endPage();
    const QString path = m_dir.filePath(QStringLiteral("numbers.QRP"));
    ReportFile::save(document, path);
    try {
        ReportFile::load(path);
        QFAIL("a file with an impossible number loaded");
    } catch (const ReportFileError &error) {
        QCOMPARE(QString::fromUtf8(error.what()),
                 QStringLiteral("The report file is damaged: %1 is out of range.").arg(what));
    }
}

void TestReportFile::missingFileFails()
{
    // Only the exception type is checked here, not its message.
    QVERIFY_THROWS_EXCEPTION(ReportFileError,
                             ReportFile::load(m_dir.filePath(QStringLiteral("none.QRP"))));
}

void TestReportFile::textsLargerThanAChunk()
{
    // Bands whose texts fill chunks, and one text longer than a chunk: each
    // band's texts stay whole, in memory and through a file.
    TestReport t;
    ReportDocument document(t.report.layoutSnapshot());
    // One character more than a chunk holds, plus 1000, and not Latin-1, so the text can't fit in
    // any chunk.
    const QString huge(int(ReportDocument::kChunkSize + 1000), QChar(0x0416));
    std::vector<QStringList> bands;
    // 40 bands of three texts each; the middle text is 30000 + b characters, except band 20, which
    // gets the huge text.
    for (int b = 0; b < 40; ++b)
        bands.push_back({QStringLiteral("A%1").arg(b),
                         b == 20 ? huge : QString(30000 + b, QLatin1Char('x')),
                         QStringLiteral("C%1").arg(b)});
    for (const QStringList &texts : bands) {
        // Every band uses layout band 2 at the same top, all on the one page closed below.
        document.beginBand(2, 500);
        for (const QString &text : texts)
            document.addText(text);
    }
    document.endPage();
    // More than two chunks shows the texts really spread over several chunks.
    QVERIFY(document.chunks().size() > 2);
    QVERIFY(document.isConsistent());

    const QString path = m_dir.filePath(QStringLiteral("large.QRP"));
    ReportFile::save(document, path);
    const auto loaded = ReportFile::load(path);
    // The same checks run on the document in memory and on the one loaded back from the file.
    for (const ReportDocument *d : {&document, loaded.get()})
        for (int b = 0; b < 40; ++b)
            for (int e = 0; e < 3; ++e)
                QCOMPARE(d->text(d->band(0, b), e), bands[std::size_t(b)][e]);
}

QTEST_MAIN(TestReportFile)
#include "tst_report_file.moc"
