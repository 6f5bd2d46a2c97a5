// How elements print: line breaking, auto-size and fixed boxes, covering in
// drawing order, and the page drawn on an image.

#include "support/ReportTestSupport.h"

#include "platform/report/PageRenderer.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportTextMetrics.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace platform;
using namespace reporttest;

namespace {

// Takes the font of an auto-size element built by the test support helper, so the metrics below
// and the elements share one font.
ReportFont times10()
{
    return element(0, 0, 10, 10, true).font;
}

// A one-page document of one band holding `elements`, with `texts`.
std::shared_ptr<ReportDocument> onePage(std::vector<ElementLayout> elements, QStringList texts,
                                        BandFrame frame = {})
{
    // The single band is a white page header of pixelsToTenths(131) with the given frame, begun at
    // top 100. The texts are added in element order, one per element, and the page is then ended.
    auto layout = std::make_shared<ReportLayout>();
    layout->bands.push_back({BandKind::PageHeader, pixelsToTenths(131), Qt::white, frame,
                             std::move(elements)});
    auto document = std::make_shared<ReportDocument>(layout);
    document->beginBand(0, 100);
    for (const QString &text : std::as_const(texts))
        document->addText(text);
    document->endPage();
    return document;
}

// At 10 pixels per millimetre the 2100 by 2970 image spans 210 by 297 mm. The tests use document
// coordinates directly as image pixels.
constexpr double kPixelsPerMm = 10;

QImage renderPage(const ReportDocument &document)
{
    QImage image(2100, 2970, QImage::Format_RGB32);
    // Gray marks unpainted area, so it differs from the band's white fill.
    image.fill(Qt::gray);
    QPainter painter(&image);
    PageRenderer::render(painter, document, 0, kPixelsPerMm);
    return image;
}

} // namespace

class TestPageRenderer : public QObject {
    Q_OBJECT

private slots:
    void breakLines_data();
    void breakLines();
    void autoSizeBoxIsTextWide();
    void fixedBoxKeepsLayoutAndPrintsFirstLine_data();
    void fixedBoxKeepsLayoutAndPrintsFirstLine();
    void centredLine();
    void laterElementCoversEarlier();
    void headerRuleAlongBottomEdge();
};

void TestPageRenderer::breakLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fitting"); // a text whose width is the box's
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QStringList>("lines");
    // The rows show the rules. Lines break only at spaces, and breaking stops after maxLines. A
    // word wider than the box is cut between characters and, with lines to spare, spills onto the
    // next line. Empty text gives no lines.
    QTest::newRow("fits") << "ab cd" << "ab cd" << 3 << QStringList{"ab cd"};
    QTest::newRow("breaks at words") << "ab cd ef" << "ab cd" << 3 << QStringList{"ab cd", "ef"};
    QTest::newRow("stops at max lines") << "ab cd ef gh" << "ab" << 2 << QStringList{"ab", "cd"};
    QTest::newRow("long word cut") << "abcdefgh" << "abc" << 1 << QStringList{"abc"};
    QTest::newRow("long word spills") << "abcdefgh ij" << "abcd" << 3
                                      << QStringList{"abcd", "efgh", "ij"};
    QTest::newRow("empty") << "" << "abc" << 1 << QStringList{};
}

void TestPageRenderer::breakLines()
{
    QFETCH(QString, text);
    QFETCH(QString, fitting);
    QFETCH(int, maxLines);
    QFETCH(QStringList, lines);
    const ReportTextMetrics metrics(times10());
    // The extra 0.01 keeps the fitting text within the width despite rounding.
    QCOMPARE(metrics.breakLines(text, metrics.width(fitting) + 0.01, maxLines), lines);
}

void TestPageRenderer::autoSizeBoxIsTextWide()
{
    const ReportTextMetrics metrics(times10());
    // This is an auto-size element (last argument true) with origin 100,100. Its box takes the
    // text's width, past the layout's 67, and the taller of the layout height and one line. Empty
    // text gives a zero-wide box that is not filled.
    const ElementLayout layout = element(6, 58, 67, 16, true);
    const QString text = QStringLiteral("ОЧЕНЬ ДЛИННОЕ УСЛОВИЕ ПОИСКА");
    const auto placed = PageRenderer::place(layout, text, {100, 100}, metrics);
    QCOMPARE(placed.lines, QStringList{text}); // one line, whatever its length
    QVERIFY(placed.filled);
    QCOMPARE(placed.box.left(), 100 + layout.left);
    QCOMPARE(placed.box.width(), metrics.width(text));
    QVERIFY(placed.box.width() > layout.width);
    QCOMPARE(placed.box.height(), std::max(layout.height, metrics.lineHeight()));

    const auto empty = PageRenderer::place(layout, QString(), {100, 100}, metrics);
    QCOMPARE(empty.box.width(), 0.0);
    QVERIFY(!empty.filled);
    QVERIFY(empty.lines.isEmpty());
}

void TestPageRenderer::fixedBoxKeepsLayoutAndPrintsFirstLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("words") << "ПЕРВОЕ ВТОРОЕ ТРЕТЬЕ" << false;
    QTest::newRow("one long word") << "ПРИМЕЧАНИЕОЧЕНЬДЛИННОЕ" << true;
}

void TestPageRenderer::fixedBoxKeepsLayoutAndPrintsFirstLine()
{
    QFETCH(QString, text);
    QFETCH(bool, cut);
    const ReportTextMetrics metrics(times10());
    // A fixed element keeps its layout rectangle and is filled whatever the text, even when empty.
    // For the words row the first line is ПЕРВОЕ. The long word is cut so that one more character
    // would overflow the width.
    const ElementLayout layout = element(541, 3, 56, 16, false);
    const auto placed = PageRenderer::place(layout, text, {0, 0}, metrics);
    QCOMPARE(placed.box, QRectF(layout.left, layout.top, layout.width, layout.height));
    QVERIFY(placed.filled);
    if (text.isEmpty()) {
        QVERIFY(placed.lines.isEmpty());
        return;
    }
    // Only the first line fits the box's height.
    const QStringList all = metrics.breakLines(text, layout.width, 100);
    QVERIFY(all.size() > 1);
    QCOMPARE(placed.lines, QStringList{all.first()});
    QVERIFY(metrics.width(placed.lines.first()) <= layout.width);
    if (cut) {
        const QString line = placed.lines.first();
        QVERIFY(text.startsWith(line));
        QVERIFY(metrics.width(text.left(line.size() + 1)) > layout.width);
    } else {
        QCOMPARE(placed.lines.first(), QStringLiteral("ПЕРВОЕ"));
    }
}

void TestPageRenderer::centredLine()
{
    const ReportTextMetrics metrics(times10());
    // For narrow text the line origin is left + (width - lineWidth)/2, compared to within 1e-9.
    const ElementLayout layout = element(134, 3, 26, 16, false, Qt::AlignHCenter);
    const auto narrow = PageRenderer::place(layout, QStringLiteral("А.Б."), {0, 0}, metrics);
    QCOMPARE(narrow.lines, QStringList{QStringLiteral("А.Б.")});
    const double lineWidth = metrics.width(QStringLiteral("А.Б."));
    QVERIFY(qAbs(narrow.origins[0].x() - (layout.left + (layout.width - lineWidth) / 2)) < 1e-9);

    // Initials whose ink just fills the box print whole, from its left edge.
    const auto full = PageRenderer::place(layout, QStringLiteral("И.И."), {0, 0}, metrics);
    QCOMPARE(full.lines, QStringList{QStringLiteral("И.И.")});
    QCOMPARE(full.origins[0].x(), layout.left);
}

void TestPageRenderer::laterElementCoversEarlier()
{
    // A long auto-size text running under a later, empty fixed box (as a
    // surname reaching the initials column): the box is white all over.
    ElementLayout surname = element(6, 3, 61, 16, true);
    ElementLayout initials = element(134, 3, 26, 16, false, Qt::AlignHCenter);
    const auto document = onePage({surname, initials},
                                  {QStringLiteral("ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"), QString()});
    const QImage image = renderPage(*document);

    // Placements come back in drawing order, so the later, empty initials box is painted over the
    // surname text that runs beneath it.
    const auto placements = PageRenderer::placements(*document, 0);
    QCOMPARE(placements.size(), std::size_t(2));
    const QRectF surnameBox = placements[0].box;
    const QRectF initialsBox = placements[1].box;
    QVERIFY(surnameBox.right() > initialsBox.right()); // the text runs past the box
    QVERIFY(darkPixels(image, QRectF(surnameBox.left(), surnameBox.top(),
                                     initialsBox.left() - surnameBox.left(), surnameBox.height()))
            > 0);
    // The box is shrunk by half a pixel on each side to leave out antialiased edges.
    QCOMPARE(darkPixels(image, initialsBox.adjusted(0.5, 0.5, -0.5, -0.5)), 0);
    QVERIFY(darkPixels(image, QRectF(initialsBox.right() + 1, surnameBox.top(),
                                     surnameBox.right() - initialsBox.right() - 1,
                                     surnameBox.height()))
            > 0);
}

void TestPageRenderer::headerRuleAlongBottomEdge()
{
    BandFrame rule;
    rule.bottom = true;
    const auto document = onePage({}, {}, rule);
    const QImage image = renderPage(*document);
    // The band bottom is its top, 100, plus its height, and the rule is one point thick, both in
    // tenths, which map to pixels here. More than 3600 dark pixels means at least two rows across
    // most of the 1900-wide strip. Above and below the rule nothing is dark.
    const double bottom = 100 + pixelsToTenths(131);
    const double width = pointsToTenths(1);
    // A black line 1 point high across the band, just above its bottom edge.
    QVERIFY(darkPixels(image, QRectF(100, bottom - width + 0.5, 1900, width - 1)) > 1800 * 2);
    QCOMPARE(darkPixels(image, QRectF(100, 100, 1900, bottom - 100 - width - 0.5)), 0);
    QCOMPARE(darkPixels(image, QRectF(100, bottom + 0.5, 1900, 50)), 0);
}

QTEST_MAIN(TestPageRenderer)
#include "tst_page_renderer.moc"
