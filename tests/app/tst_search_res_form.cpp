// The search-result report form: its layout and the pages it gives.

#include "support/FormParts.h"
#include "Tel_rpt.h"

#include "engine/DataSet.h"

#include "support/ReportTestSupport.h"

#include "platform/report/DataSetReportSource.h"
#include "platform/report/PageRenderer.h"
#include "platform/report/Report.h"
#include "platform/report/ReportBand.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportElement.h"
#include "platform/report/ReportRun.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace platform;
using namespace std::chrono_literals;

namespace {

// The seven field names handed to the fake source in init. They are in the same order as the
// detail band's data fields QRDBText1 to QRDBText7, which bandsAndDrawingOrder checks.
const QStringList kFields{"Nsa_famili", "Nsa_initsi", "Nsa_street", "Nsa_home",
                          "Nsa_room",   "Nsa_tele",   "Nsa_prim"};

// Builds a document from the report's layout snapshot, then calls step with a 1000 ms budget until
// it returns true. The document is shared, so callers keep it after the run is gone.
std::shared_ptr<ReportDocument> runAll(const Report &report)
{
    auto document = std::make_shared<ReportDocument>(report.layoutSnapshot());
    ReportRun run(report, *document);
    while (!run.step(1000ms)) {
    }
    return document;
}

// Index of an element within its band's drawing order.
int indexOf(const ReportElement *element)
{
    // Assumes the element's parent is a ReportBand. This index is what ReportDocument::text and
    // PageRenderer::placements are looked up by in these tests.
    return int(static_cast<ReportBand *>(element->parent())->elements().indexOf(element));
}

// Band 0 of each page is the page header, since band 1 is the first record in
// pagesForRecordCounts. The element is found there by its drawing-order index.
QString headerText(const ReportDocument &document, int page, const ReportElement *element)
{
    return document.text(document.band(page, 0), indexOf(element));
}

// Page `page` at one pixel to the tenth of a millimetre.
QImage render(const ReportDocument &document, int page)
{
    // The image matches the page size of 2100 by 2970 checked in reportSettings, so page
    // coordinates in tenths of a millimetre are pixel coordinates.
    QImage image(2100, 2970, QImage::Format_RGB32);
    QPainter painter(&image);
    PageRenderer::render(painter, document, page, 10);
    return image;
}

} // namespace

// init gives each test a fresh form and fake source, and cleanup destroys both. The form's report
// reads m_directory unless fill or setDataSource points it at the fake source.
class TestSearchResForm : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void reportSettings();
    void bandsAndDrawingOrder();
    void elements_data();
    void elements();
    void pagesForRecordCounts_data();
    void pagesForRecordCounts();
    void pageNumberOnTenthPage();
    void conditionsOnEveryHeader();
    void blankConditionsLineWhenFieldsAreEmpty();
    void laterConditionCoversEarlier();
    void surnameCoveredByInitialsBox();
    void noteFirstLineOnly();

private:
    engine::DataSet m_directory{"Table1"}; // closed: the fake source stands in for it
    std::unique_ptr<TSearchResForm> m_form;
    std::unique_ptr<reporttest::FakeSource> m_source;

    // Fills the source first, then hands it to the report, replacing the DataSetReportSource made
    // over m_directory. Tests call this before runAll so that the run sees the rows.
    void fill(int records)
    {
        m_source->fill(records);
        part<Report>(*m_form, "QuickRep1")->setDataSource(m_source.get());
    }
    // Lists the seven filter labels in kFields order: surname, initials, street, house, flat,
    // phone, note. This is not the header's drawing order, in which the flat label comes before
    // the house label. conditionsOnEveryHeader pairs its texts with these by index.
    QList<ReportElement *> conditions() const
    {
        return {part<ReportElement>(*m_form, "FamiliFilter_QRLabel"), part<ReportElement>(*m_form, "InitsiFilter_QRLabel"),
                part<ReportElement>(*m_form, "StreetFilter_QRLabel"), part<ReportElement>(*m_form, "HomeFilter_QRLabel"),
                part<ReportElement>(*m_form, "RoomFilter_QRLabel"),   part<ReportElement>(*m_form, "TeleFilter_QRLabel"),
                part<ReportElement>(*m_form, "PrimFilter_QRLabel")};
    }
};

void TestSearchResForm::init()
{
    m_form = std::make_unique<TSearchResForm>(m_directory);
    m_source = std::make_unique<reporttest::FakeSource>(kFields);
}

void TestSearchResForm::cleanup()
{
    // The report was given the raw m_source pointer, so the form is destroyed first, while the
    // source it points to still exists.
    m_form.reset();
    m_source.reset();
}

void TestSearchResForm::reportSettings()
{
    const Report &report = *part<Report>(*m_form, "QuickRep1");
    QCOMPARE(report.objectName(), QStringLiteral("QuickRep1"));
    QCOMPARE(report.title(), QStringLiteral("Звонбук: печать результатов поиска"));
    QVERIFY(report.firstPageHeader());
    QVERIFY(report.lastPageFooter());
    QVERIFY(report.printIfEmpty());
    QVERIFY(report.showProgress());
    const PageSetup &page = report.page();
    // Sizes are in tenths of a millimetre: a 2100 by 2970 page with 100 (10 mm) margins on every
    // side.
    QCOMPARE(page.length, 2970.0);
    QCOMPARE(page.width, 2100.0);
    for (const double margin : {page.topMargin, page.bottomMargin, page.leftMargin, page.rightMargin})
        QCOMPARE(margin, 100.0);
    QCOMPARE(page.columns, 1);
    QVERIFY(!page.landscape);
    const PrinterSettings &printer = report.printerSettings();
    QVERIFY(printer.printerName.isEmpty());
    QCOMPARE(printer.copies, 1);
    QVERIFY(printer.allPages());
    // The report reads the data set it was given.
    const auto *source = dynamic_cast<const DataSetReportSource *>(report.dataSource());
    QVERIFY(source);
    QCOMPARE(source->dataSet(), &m_directory);
}

void TestSearchResForm::bandsAndDrawingOrder()
{
    const auto &bands = part<Report>(*m_form, "QuickRep1")->bands();
    // This is the report's list order of bands (header, footer, detail), not the order in which
    // they print.
    QCOMPARE(bands, (QList<ReportBand *>{part<ReportBand>(*m_form, "PageHeaderBand1"), part<ReportBand>(*m_form, "PageFooterBand1"),
                                         part<ReportBand>(*m_form, "DetailBand1")}));
    // Heights are given as screen pixels converted at 254/96, that is, 254 tenths of a millimetre
    // per 96-pixel inch. For example, 131 px gives 131 × 254 / 96 ≈ 346.6.
    QCOMPARE(part<ReportBand>(*m_form, "PageHeaderBand1")->height(), 131 * 254 / 96.0);
    QCOMPARE(part<ReportBand>(*m_form, "DetailBand1")->height(), 23 * 254 / 96.0);
    QCOMPARE(part<ReportBand>(*m_form, "PageFooterBand1")->height(), 26 * 254 / 96.0);
    for (ReportBand *band : bands)
        QCOMPARE(band->color(), QColor(Qt::white));
    QVERIFY(part<ReportBand>(*m_form, "PageHeaderBand1")->frame().bottom);
    QVERIFY(!part<ReportBand>(*m_form, "PageHeaderBand1")->frame().top);
    QCOMPARE(part<ReportBand>(*m_form, "PageHeaderBand1")->frame().widthPoints, 1.0);
    QVERIFY(!part<ReportBand>(*m_form, "DetailBand1")->frame().any());
    QVERIFY(part<ReportBand>(*m_form, "PageFooterBand1")->elements().isEmpty());

    QStringList order;
    for (const ReportElement *element : part<ReportBand>(*m_form, "PageHeaderBand1")->elements())
        order << element->objectName();
    // Later elements draw over earlier ones. RoomFilter_QRLabel comes before HomeFilter_QRLabel,
    // which laterConditionCoversEarlier relies on.
    QCOMPARE(order, QString("QRLabel1 QRLabel2 QRSysData2 FamiliFilter_QRLabel InitsiFilter_QRLabel "
                            "StreetFilter_QRLabel RoomFilter_QRLabel HomeFilter_QRLabel "
                            "TeleFilter_QRLabel PrimFilter_QRLabel QRSysData1 QRLabel3 QRLabel4 "
                            "QRLabel5 QRLabel7 QRLabel8 QRLabel9 QRLabel10 QRLabel6")
                        .split(' '));
    order.clear();
    for (const ReportElement *element : part<ReportBand>(*m_form, "DetailBand1")->elements())
        order << element->objectName() + '=' + element->dataField();
    // Each detail element is bound to one field in kFields order. The placement offsets header+0
    // (surname), header+1 (initials) and header+6 (note) depend on this order.
    QCOMPARE(order, QString("QRDBText1=Nsa_famili QRDBText2=Nsa_initsi QRDBText3=Nsa_street "
                            "QRDBText4=Nsa_home QRDBText5=Nsa_room QRDBText6=Nsa_tele "
                            "QRDBText7=Nsa_prim")
                        .split(' '));
}

// pixels is a screen-pixel rectangle within the element's band. font is "family size styles", with
// style letters b, i, u in that order.
void TestSearchResForm::elements_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("pixels");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("font"); // family, size, styles
    QTest::addColumn<bool>("autoSize");
    QTest::addColumn<bool>("centred");
    // The title is the only row whose font colour elements expects to be navy, QColor(0, 0, 128).
    // All the others are black.
    QTest::newRow("title") << "QRLabel1" << QRect(230, 6, 185, 20) << "Звонбук"
                           << "Times New Roman 12 b" << true << false;
    QTest::newRow("page number") << "QRSysData2" << QRect(634, 6, 75, 16) << "Лист "
                                 << "Times New Roman 9.75 b" << true << false;
    // The date's content is its empty text, since the printed date is filled in only during a run.
    QTest::newRow("date") << "QRSysData1" << QRect(493, 6, 66, 16) << ""
                          << "Times New Roman 9.75 b" << true << false;
    QTest::newRow("conditions heading") << "QRLabel2" << QRect(6, 32, 151, 19) << "Условия поиска:"
                                        << "Courier New 12 b" << true << false;
    QTest::newRow("street condition") << "StreetFilter_QRLabel" << QRect(173, 58, 65, 17)
                                      << "StreetFilter" << "Times New Roman 9.75 bi" << true << false;
    QTest::newRow("flat condition") << "RoomFilter_QRLabel" << QRect(416, 58, 34, 17) << "Room"
                                    << "Times New Roman 9.75 bi" << true << false;
    QTest::newRow("house condition") << "HomeFilter_QRLabel" << QRect(358, 58, 34, 17) << "Home"
                                     << "Times New Roman 9.75 bi" << true << false;
    QTest::newRow("initials condition") << "InitsiFilter_QRLabel" << QRect(134, 58, 20, 16) << "Init"
                                        << "Times New Roman 9.75 b" << true << false;
    QTest::newRow("surname heading") << "QRLabel4" << QRect(9, 109, 56, 16) << "Фамилия"
                                     << "Times New Roman 9.75 bu" << true << false;
    QTest::newRow("note heading") << "QRLabel10" << QRect(538, 109, 50, 17) << "Примеч."
                                  << "Times New Roman 9.75 bi" << true << false;
    QTest::newRow("surname") << "QRDBText1" << QRect(6, 3, 61, 16) << "Nsa_famili"
                             << "Times New Roman 9.75 b" << true << false;
    // The initials and house fields are centred and keep a fixed width, unlike the auto-sized
    // labels.
    QTest::newRow("initials") << "QRDBText2" << QRect(134, 3, 26, 16) << "Nsa_initsi"
                              << "Times New Roman 9.75 b" << false << true;
    QTest::newRow("house") << "QRDBText4" << QRect(358, 3, 42, 17) << "Nsa_home"
                           << "Times New Roman 9.75 bi" << false << true;
    QTest::newRow("note") << "QRDBText7" << QRect(541, 3, 56, 16) << "Nsa_prim"
                          << "Times New Roman 9.75 b" << false << false;
}

void TestSearchResForm::elements()
{
    QFETCH(QString, name);
    QFETCH(QRect, pixels);
    QFETCH(QString, content);
    QFETCH(QString, font);
    QFETCH(bool, autoSize);
    QFETCH(bool, centred);
    // Looked up by object name across the whole form, so header and detail elements are found
    // alike.
    auto *element = m_form->findChild<ReportElement *>(name);
    QVERIFY(element);
    const ElementLayout &layout = element->layout();
    // For example, QRLabel1's left of 230 px becomes 230 × 254 / 96 ≈ 608.54.
    QCOMPARE(layout.left, pixels.x() * 254 / 96.0);
    QCOMPARE(layout.top, pixels.y() * 254 / 96.0);
    QCOMPARE(layout.width, pixels.width() * 254 / 96.0);
    QCOMPARE(layout.height, pixels.height() * 254 / 96.0);
    // Which content is compared depends on the kind: a label's caption, a data text's field name,
    // or otherwise the element's text, such as "Лист " for the page number.
    const QString shown = element->kind() == ReportElement::Kind::Label      ? element->caption()
                          : element->kind() == ReportElement::Kind::DataText ? element->dataField()
                                                                             : element->text();
    QCOMPARE(shown, content);
    const ReportFont &f = layout.font;
    // The styles are built in b, i, u order, so bold italic gives "bi". QString::number prints
    // 9.75 as "9.75" and 12 as "12", matching the data rows.
    QString styles = QString(f.bold ? "b" : "") + (f.italic ? "i" : "") + (f.underline ? "u" : "");
    QCOMPARE(f.family + ' ' + QString::number(f.pointSize) + ' ' + styles, font);
    QCOMPARE(f.color, name == "QRLabel1" ? QColor(0, 0, 128) : QColor(Qt::black));
    QCOMPARE(layout.autoSize, autoSize);
    QCOMPARE(bool(layout.alignment & Qt::AlignHCenter), centred);
    // Every element except system data wraps words.
    QCOMPARE(layout.wordWrap, element->kind() != ReportElement::Kind::SystemData);
    QCOMPARE(layout.background, QColor(Qt::white));
    QVERIFY(!layout.transparent);
}

void TestSearchResForm::pagesForRecordCounts_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("onLastPage");
    // With printIfEmpty set, an empty source still gives one page.
    QTest::newRow("none") << 0 << 1 << 1; // the detail band once, empty
    // A page holds 38 records, so the 39th record starts a second page holding just that one.
    QTest::newRow("38") << 38 << 1 << 38;
    QTest::newRow("39") << 39 << 2 << 1;
}

void TestSearchResForm::pagesForRecordCounts()
{
    QFETCH(int, records);
    QFETCH(int, pages);
    QFETCH(int, onLastPage);
    fill(records);
    const auto document = runAll(*part<Report>(*m_form, "QuickRep1"));
    QCOMPARE(document->pageCount(), pages);
    const int last = pages - 1;
    // Besides its records, the last page holds the page header (band 0) and the footer that
    // lastPageFooter asks for. With no records, the one empty detail band makes 1 + 2 = 3.
    QCOMPARE(document->bandCount(last), onLastPage + 2);
    QCOMPARE(headerText(*document, last, part<ReportElement>(*m_form, "QRLabel1")), QStringLiteral("Звонбук"));
    const auto &firstRecord = document->band(last, 1);
    // The expected surname is the field name followed by the record's 1-based number. With 39
    // records and 1 on the last page, that page starts with "Nsa_famili39".
    const int firstOnLastPage = records - onLastPage + 1;
    QCOMPARE(document->text(firstRecord, 0),
             records ? QStringLiteral("Nsa_famili%1").arg(firstOnLastPage) : QString());
}

void TestSearchResForm::pageNumberOnTenthPage()
{
    // 380 records at 38 a page make exactly 10 pages, so the number printed on the last page has
    // two digits.
    fill(38 * 10);
    const auto document = runAll(*part<Report>(*m_form, "QuickRep1"));
    QCOMPARE(document->pageCount(), 10);
    QCOMPARE(headerText(*document, 0, part<ReportElement>(*m_form, "QRSysData2")), QStringLiteral("Лист 1"));
    QCOMPARE(headerText(*document, 9, part<ReportElement>(*m_form, "QRSysData2")), QStringLiteral("Лист 10"));
    QVERIFY(!headerText(*document, 9, part<ReportElement>(*m_form, "QRSysData1")).isEmpty());
}

void TestSearchResForm::conditionsOnEveryHeader()
{
    // The texts are in conditions() order. The 40 records below make two pages (38 + 2), so the
    // comparison covers a repeated header.
    const QStringList texts{"ИВАН*", "И.", "ЛЕНИНА", "12", "3", "55", "ПРИМ"};
    for (int i = 0; i < 7; ++i)
        conditions()[i]->setCaption(texts[i]);
    fill(40);
    const auto document = runAll(*part<Report>(*m_form, "QuickRep1"));
    for (int page = 0; page < 2; ++page)
        for (int i = 0; i < 7; ++i)
            QCOMPARE(headerText(*document, page, conditions()[i]), texts[i]);
}

void TestSearchResForm::blankConditionsLineWhenFieldsAreEmpty()
{
    // The auto-sized labels shrink to zero width once their captions are empty, as the next loop
    // checks.
    for (ReportElement *label : conditions())
        label->setCaption(QString());
    for (ReportElement *label : conditions())
        QCOMPARE(label->width(), 0.0);
    fill(1);
    const auto document = runAll(*part<Report>(*m_form, "QuickRep1"));
    const QImage page = render(*document, 0);
    // The conditions line: 58 to 75 pixels into the header, the width of the band.
    const QRectF line(100, 100 + 58 * 254 / 96.0, 1900, 17 * 254 / 96.0);
    QCOMPARE(reporttest::darkPixels(page, line), 0);
    // ... while the headings around it print.
    QVERIFY(reporttest::darkPixels(page, line.translated(0, -26 * 254 / 96.0)) > 0);
}

void TestSearchResForm::laterConditionCoversEarlier()
{
    // The house condition is drawn after the flat condition; reaching 416
    // pixels, it covers the flat condition's beginning.
    part<ReportElement>(*m_form, "RoomFilter_QRLabel")->setCaption(QStringLiteral("КВАРТИРА"));
    // This caption auto-sizes the house label from 358 px past 416 px, where the flat label
    // begins.
    part<ReportElement>(*m_form, "HomeFilter_QRLabel")->setCaption(QStringLiteral("ДОМ НОМЕР ДВЕНАДЦАТЬ"));
    // This confirms the house label is drawn later, so it is the one on top.
    QVERIFY(indexOf(part<ReportElement>(*m_form, "HomeFilter_QRLabel")) > indexOf(part<ReportElement>(*m_form, "RoomFilter_QRLabel")));
    fill(1);
    const auto document = runAll(*part<Report>(*m_form, "QuickRep1"));
    // On page 0 the placements list the header's elements first, in drawing order, so an element's
    // band index is also its placement index.
    const auto placements = PageRenderer::placements(*document, 0);
    const QRectF room = placements[std::size_t(indexOf(part<ReportElement>(*m_form, "RoomFilter_QRLabel")))].box;
    const QRectF home = placements[std::size_t(indexOf(part<ReportElement>(*m_form, "HomeFilter_QRLabel")))].box;
    QVERIFY(home.right() > room.left());
    // The placed box is as wide as the auto-sized label itself, not clipped at the flat label.
    QCOMPARE(home.width(), part<ReportElement>(*m_form, "HomeFilter_QRLabel")->width());

    // What shows in the overlap is the house text: the same pixels as a page
    // without the flat condition.
    const QImage both = render(*document, 0);
    // Clearing the flat label and running again gives a second document, with the same house label
    // alone.
    part<ReportElement>(*m_form, "RoomFilter_QRLabel")->setCaption(QString());
    const QImage homeOnly = render(*runAll(*part<Report>(*m_form, "QuickRep1")), 0);
    // Trimming one pixel on each side keeps the compared area inside both boxes.
    const QRect overlap = room.intersected(home).toAlignedRect().adjusted(1, 1, -1, -1);
    QVERIFY(!overlap.isEmpty());
    QCOMPARE(both.copy(overlap), homeOnly.copy(overlap));
}

void TestSearchResForm::surnameCoveredByInitialsBox()
{
    // One record with a long surname and every other field empty. setRows replaces fill, so the
    // source is handed to the report again below.
    m_source->setRows({{"ОЧЕНЬДЛИННАЯФАМИЛИЯ", "", "", "", "", "", ""}});
    part<Report>(*m_form, "QuickRep1")->setDataSource(m_source.get());
    const auto document = runAll(*part<Report>(*m_form, "QuickRep1"));
    const auto placements = PageRenderer::placements(*document, 0);
    // The header's element count is the offset of the first detail band's placements: header+0 is
    // the surname and header+1 the initials.
    const std::size_t header = part<ReportBand>(*m_form, "PageHeaderBand1")->elements().size();
    const QRectF surname = placements[header + 0].box;
    const QRectF initials = placements[header + 1].box;
    // The auto-sized surname, starting at 6 px, reaches past the initials box, which ends at 134 +
    // 26 = 160 px.
    QVERIFY(surname.right() > initials.right());
    QVERIFY(placements[header + 1].filled);
    const QImage page = render(*document, 0);
    // The filled white initials box hides the surname under it: no dark pixels inside the box, but
    // some in the 30 units just to its right, where the surname shows again.
    QCOMPARE(reporttest::darkPixels(page, initials.adjusted(1, 1, -1, -1)), 0);
    QVERIFY(reporttest::darkPixels(page, QRectF(initials.right() + 2, surname.top(), 30, surname.height())) > 0);
}

void TestSearchResForm::noteFirstLineOnly()
{
    // Eighteen one-letter words, too long for the 56 px note box, which does not auto-size.
    const QString words = QStringLiteral("А Б В Г Д Е Ж З И К Л М Н О П Р С Т");
    m_source->setRows({{"", "", "", "", "", "", words},
                       {"", "", "", "", "", "", "НЕРАЗРЫВНОЕПРИМЕЧАНИЕ"}});
    part<Report>(*m_form, "QuickRep1")->setDataSource(m_source.get());
    const auto document = runAll(*part<Report>(*m_form, "QuickRep1"));
    const auto placements = PageRenderer::placements(*document, 0);
    const std::size_t header = part<ReportBand>(*m_form, "PageHeaderBand1")->elements().size();
    // The first line only, broken after a whole word.
    const auto &wrapped = placements[header + 6];
    QCOMPARE(wrapped.lines.size(), 1);
    const QString line = wrapped.lines.first();
    QVERIFY(line.size() > 1 && line.size() < words.size());
    // The kept line must be a whole-word prefix, followed in the full text by a space.
    QVERIFY(words.startsWith(line + QLatin1Char(' ')));
    // Each detail band has 7 elements, so header+7+6 is the second record's note.
    const auto &word = placements[header + 7 + 6];
    QCOMPARE(word.lines.size(), 1);
    QVERIFY(QStringLiteral("НЕРАЗРЫВНОЕПРИМЕЧАНИЕ").startsWith(word.lines.first()));
    // The word has 21 letters. A shorter non-empty first line shows it is cut, not kept whole or
    // dropped.
    QVERIFY(word.lines.first().size() < 21);
    QVERIFY(!word.lines.first().isEmpty());
}

QTEST_MAIN(TestSearchResForm)
#include "tst_search_res_form.moc"
