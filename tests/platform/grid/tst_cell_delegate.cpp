// The grid's cells as its delegate draws them itself, against the same cells
// drawn by the style: the same pixels, for the columns' fonts, alignments and
// widths, the highlight with and without the focus, lines, row heights and
// elision; and the cells it leaves to the style.
#include "engine/DataSet.h"
#include "platform/grid/CellDelegate.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DataSource.h"
#include "support/DataFile.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include "support/Waits.h"

#include <cmath>

using namespace platform::grid;
using platform::DBGrid;

namespace {

// The rows mix Cyrillic, Latin with diacritics, right-to-left scripts, an empty record, leading
// and trailing spaces, and one text far wider than its column. Alignment, clipping and elision are
// therefore all exercised.
const QList<QStringList> Rows = {
    {"ИВАНОВ", "ИИ", "1111"},
    {"", "", ""},
    {"Smith-Jones & Co", "AB", "+7 (812) 555-01-02"},
    {"ПЕТРОВ-ВОДКИН АЛЕКСАНДР", "ёЁйЙ", "שלום 123"},
    {"Ätna Ångström fj", "Wq", "x"},
    {"  в начале", "ЪЫ  ", "конец  "},
    {"ЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩЩ", "ЖЖ", "مرحبا"},
    {"Ш", "Ю", "Я"},
};

// The natural width of a text laid out as the style lays it out.
qreal naturalWidth(const QString &text, const QFont &font)
{
    // A line width of 100000 keeps the text on one line, so naturalTextWidth gives its full
    // unwrapped width.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    return line.naturalTextWidth();
}

// One data row's settings: fonts, options, focus, enablement, window activity, elision, current
// record, line breaks and style sheet. Fixture builds the window from it, and
// ownCellsMatchTheStyle reads the expectations back from it.
struct Look {
    ColumnFont font;
    int rowHeight = 0; // 0: the grid's own
    Options options;
    bool gridFocus = true;
    bool enabled = true;
    bool activeWindow = true; // or another window of the program is the active one
    Qt::TextElideMode elide = Qt::ElideNone;
    int currentRow = 0;
    bool lineBreak = false; // one record's text with a line break
    QString styleSheet;     // the window's
    // When false, a style sheet in the row is expected to send every cell to the style.
    bool own = true;        // whether the delegate draws the cells itself
};

// A window with the grid over three fields and a line edit to hold the
// focus: the first column left aligned and narrower than its longest text,
// the second right aligned and exactly as wide as its longest text with the
// style's margins, the third centred and wide.
struct Fixture {
    // dir is declared before data, so data is destroyed while the temporary file still exists.
    QTemporaryDir dir;
    engine::DataSet data{"Table1"};
    platform::DataSource source;
    QWidget window;
    QWidget elsewhere;
    DBGrid *grid = nullptr;
    QLineEdit *other = nullptr;

    explicit Fixture(const Look &look)
    {
        const QString path = dir.filePath("data.xml");
        // If the file cannot be written, the constructor returns with grid still null. ready()
        // then reports the failure.
        if (!testsupport::writeDataFile(path, {{"Nsa_famili", 30}, {"Nsa_initsi", 5}, {"Nsa_tele", 20}}, Rows))
            return;
        data.setFileName(path.toStdString());
        data.open();
        if (look.lineBreak) {
            // Record 4 is given a newline in field 0 and a Unicode line separator (U+2028) in
            // field 2. These are the two line-break cells the paint-count check expects the style
            // to draw.
            data.moveToRow(4);
            data.edit();
            data.setFieldText(0, "Две\nстроки");
            data.setFieldText(2, QStringView(u"а\u2028б").toString().toStdString());
            data.post();
        }
        // The current record is set before the data source is attached, so the grid starts on it.
        data.moveToRow(look.currentRow);
        source.setDataSet(&data);
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        grid = new DBGrid(&window);
        grid->setObjectName("DBGrid1");
        window.setObjectName("centralwidget");
        window.setStyleSheet(look.styleSheet);
        layout->addWidget(other);
        layout->addWidget(grid);

        const QFont font = look.font.toFont();
        // The margin counts the focus frame's horizontal margin plus one, once on each side. For
        // example, a metric of 2 gives 2 * (2 + 1) = 6 pixels.
        const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        qreal widest = 0;
        for (const QStringList &row : Rows)
            widest = std::max(widest, naturalWidth(row[1], font));
        QList<GridColumn> columns;
        const std::tuple<const char *, Qt::Alignment, int> shapes[] = {
            {"Nsa_famili", Qt::AlignLeft, int(naturalWidth(Rows[3][0], font) * 2 / 3)},
            {"Nsa_initsi", Qt::AlignRight, int(std::ceil(widest)) + margin},
            {"Nsa_tele", Qt::AlignHCenter, 250},
        };
        for (const auto &[name, alignment, width] : shapes) {
            GridColumn c;
            c.fieldName = QString::fromLatin1(name);
            c.title = c.fieldName;
            c.width = width;
            c.alignment = alignment;
            c.color = QColor(0, 255, 255);
            c.titleColor = Qt::black;
            c.font = look.font;
            c.titleFont = ColumnFont{"Arial", 13, Qt::white, true, false, false};
            columns.append(c);
        }
        grid->setColumns(columns);
        if (look.rowHeight > 0)
            grid->verticalHeader()->setDefaultSectionSize(look.rowHeight);
        grid->setTextElideMode(look.elide);
        grid->setDataSource(&source);
        grid->setOptions(look.options);
        grid->setEnabled(look.enabled);
        window.resize(640, 300);
        window.show();
    }

    bool ready(const Look &look)
    {
        if (!grid || !data.isActive() || !QTest::qWaitForWindowActive(&window, testsupport::waitLimit(5000)))
            return false;
        // A disabled grid cannot take the focus, so the line edit holds it instead.
        QWidget *target = look.gridFocus && look.enabled ? static_cast<QWidget *>(grid) : other;
        target->setFocus(Qt::OtherFocusReason);
        if (!target->hasFocus())
            return false;
        if (look.activeWindow)
            return true;
        // For an inactive-window row, a second top-level window is activated. The fixture is ready
        // only once it is active and the grid's window is not.
        elsewhere.resize(100, 100);
        elsewhere.show();
        elsewhere.activateWindow();
        return QTest::qWaitForWindowActive(&elsewhere, testsupport::waitLimit(5000)) && !window.isActiveWindow();
    }

    CellDelegate *delegate() const { return qobject_cast<CellDelegate *>(grid->itemDelegate()); }

    // Both paths render the same state in turn. The counts are reset just before the grab, so they
    // cover only this paint. Own drawing is switched back on afterwards for the next render and
    // for ordinary repaints.
    QImage render(bool own, CellDelegate::PaintCounts *counts) const
    {
        delegate()->setOwnDrawing(own);
        delegate()->resetPaintCounts();
        QImage image = grid->viewport()->grab().toImage();
        *counts = delegate()->paintCounts();
        delegate()->setOwnDrawing(true);
        return image;
    }
};

// Where two images first differ, empty when they are the same.
QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    // Both images are converted to ARGB32 so that pixel() returns comparable values whatever
    // formats the grabs came in.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if (x.pixel(col, row) != y.pixel(col, row))
                return QStringLiteral("pixel (%1, %2): %3 drawn, %4 by the style")
                    .arg(col).arg(row).arg(x.pixel(col, row), 8, 16).arg(y.pixel(col, row), 8, 16);
        }
    }
    return {};
}

} // namespace

// Declaring Look a metatype lets it be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(Look)

class TestCellDelegate : public QObject {
    Q_OBJECT

private slots:
    void ownCellsMatchTheStyle_data();
    void ownCellsMatchTheStyle();
    void styleSheetsSetLaterAreFollowed();
};

void TestCellDelegate::ownCellsMatchTheStyle_data()
{
    QTest::addColumn<Look>("look");
    const Options view = ViewModeOptions;
    const Options edit = EditModeOptions;
    // This is the edit set with both line options cleared, so cells are drawn with no grid lines.
    const Options noLines = EditModeOptions & ~Options(dgColLines | dgRowLines);
    const auto look = [](ColumnFont font, Options options) {
        Look l;
        l.font = font;
        l.options = options;
        return l;
    };
    QTest::newRow("Times bold, view, focused") << look({"Times New Roman", 13, Qt::black, true}, view);
    Look l = look({"Times New Roman", 13, Qt::black, true}, view);
    l.gridFocus = false;
    QTest::newRow("Times bold, view, not focused") << l;
    QTest::newRow("Times 14, edit, focused") << look({"Times New Roman", 14, Qt::black}, edit);
    l = look({"Arial", 12, Qt::darkBlue}, edit);
    l.gridFocus = false;
    l.currentRow = 2;
    QTest::newRow("Arial 12, edit, not focused") << l;
    QTest::newRow("Arial 17 italic, no lines") << look({"Arial", 17, Qt::red, false, true}, noLines);
    QTest::newRow("Courier underlined") << look({"Courier New", 13, Qt::black, false, false, true}, edit);
    l = look({"Courier New", 15, Qt::black, true, true, true}, view);
    l.gridFocus = false;
    QTest::newRow("Courier 15 bold italic underlined") << l;
    QTest::newRow("Liberation Sans 11") << look({"Liberation Sans", 11, Qt::black}, edit);
    QTest::newRow("Liberation Serif 20") << look({"Liberation Serif", 20, Qt::darkGreen}, view);
    QTest::newRow("Liberation Mono 13") << look({"Liberation Mono", 13, Qt::black}, noLines);
    // Odd heights (9, 17, 25) use the edit set and even ones (16, 20) the view set. Only heights
    // above 16 give the grid the focus, so both drawing paths meet small and large rows.
    for (const int height : {9, 16, 17, 20, 25}) {
        l = look({"Times New Roman", 13, Qt::black, true}, height % 2 ? edit : view);
        l.rowHeight = height;
        l.gridFocus = height > 16;
        QTest::addRow("row height %d", height) << l;
    }
    for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideLeft, Qt::ElideMiddle}) {
        l = look({"Arial", 13, Qt::black}, edit);
        l.elide = mode;
        l.gridFocus = false;
        QTest::addRow("elided %d", int(mode)) << l;
    }
    l = look({"Times New Roman", 13, Qt::black, true}, view);
    l.activeWindow = false;
    QTest::newRow("inactive window, view") << l;
    // Without dgAlwaysShowSelection and with another window active, the current record is drawn
    // with no highlight at all.
    l = look({"Arial", 13, Qt::black, false, true}, edit & ~Options(dgAlwaysShowSelection));
    l.activeWindow = false;
    l.currentRow = 3;
    QTest::newRow("inactive window, no highlight without the focus") << l;
    l = look({"Times New Roman", 13, Qt::black, true}, view);
    l.enabled = false;
    l.gridFocus = false;
    QTest::newRow("disabled grid") << l;
    l = look({"Arial", 13, Qt::black}, edit);
    l.lineBreak = true;
    QTest::newRow("line breaks go to the style") << l;
    l = look({"Arial", 13, Qt::black}, view);
    l.lineBreak = true;
    l.elide = Qt::ElideRight;
    l.gridFocus = false;
    QTest::newRow("line breaks elided go to the style") << l;

    // The program's window styles its own parts by their names; a sheet
    // that may reach the grid leaves the cells to the style.
    const auto sheet = [&](const char *text, bool own, bool focus) {
        Look l = look({"Times New Roman", 13, Qt::black, true}, focus ? edit : view);
        l.styleSheet = QString::fromLatin1(text);
        l.own = own;
        l.gridFocus = focus;
        return l;
    };
    QTest::newRow("sheet naming other widgets")
        << sheet("#centralwidget { background: palette(button); }\n/* a note */ #Panel1, #Label1 { color: #ffffff; }",
                 true, false);
    QTest::newRow("sheet naming other widgets, focused")
        << sheet("#centralwidget { background: #800000; font: bold 15px \"Arial\"; }", true, true);
    QTest::newRow("sheet for the items") << sheet("QTableView::item { color: red; }", false, false);
    QTest::newRow("sheet for the items, focused")
        << sheet("#centralwidget { background: red; } QTableView::item:selected { background: green; }", false, true);
    QTest::newRow("sheet naming the grid") << sheet("#DBGrid1 { gridline-color: red; }", false, false);
    QTest::newRow("sheet for descendants") << sheet("#centralwidget QTableView { color: blue; }", false, false);
}

void TestCellDelegate::ownCellsMatchTheStyle()
{
    QFETCH(Look, look);
    Fixture f(look);
    QVERIFY(f.ready(look));
    QCOMPARE(f.data.currentRow(), look.currentRow);
    QVERIFY(f.delegate());

    CellDelegate::PaintCounts own;
    CellDelegate::PaintCounts styled;
    const QImage drawn = f.render(true, &own);
    const QImage reference = f.render(false, &styled);
    // Every cell of the window on screen was drawn, nearly all of them here.
    const int cells = f.grid->model()->rowCount() * f.grid->columnCount();
    // There must be at least as many cells as the data's 8 rows times 3 columns. This confirms
    // every record fitted on screen.
    QVERIFY(cells >= int(Rows.size()) * 3);
    // With own drawing off, the delegate must not paint a single cell itself.
    QCOMPARE(styled.own, 0);
    // The style path's total equals the own path's total, so both paints covered the same cells.
    QCOMPARE(styled.styled, own.own + own.styled);
    // The cell with the focus frame, and the two cells with line breaks, are the style's.
    const bool focusFrame = look.gridFocus && look.enabled && look.activeWindow;
    QCOMPARE(own.own + own.styled, cells);
    // Example: focused, active and enabled with line breaks gives 1 + 2 = 3 styled cells.
    // Unfocused without line breaks gives 0. A sheet that reaches the items makes every cell
    // styled.
    QCOMPARE(own.styled, look.own ? int(focusFrame) + (look.lineBreak ? 2 : 0) : cells);

    const QString difference = firstDifference(drawn, reference);
    if (!difference.isEmpty()) {
        // The data tag is made file-name friendly, so each failing row leaves a pair of images in
        // the temp directory for comparison.
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').replace(',', "");
        drawn.save(QDir::temp().filePath(name + "-own.png"));
        reference.save(QDir::temp().filePath(name + "-style.png"));
    }
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// A style sheet that reaches the items, set on the window while the grid is
// shown, sends the cells to the style; taken away, the grid draws them again.
void TestCellDelegate::styleSheetsSetLaterAreFollowed()
{
    Look look;
    look.font = ColumnFont{"Times New Roman", 13, Qt::black, true};
    look.options = ViewModeOptions;
    look.gridFocus = false;
    Fixture f(look);
    QVERIFY(f.ready(look));
    CellDelegate::PaintCounts own;
    CellDelegate::PaintCounts styled;
    // The sheets are empty, item-level, window-level without items, then empty again. Only the
    // second should switch the cells to the style, and the last two must bring own drawing back.
    for (const char *sheet : {"", "#centralwidget QTableView::item { color: red; }", "#centralwidget { color: red; }", ""}) {
        f.window.setStyleSheet(QString::fromLatin1(sheet));
        const QImage drawn = f.render(true, &own);
        const QImage reference = f.render(false, &styled);
        // Whether a sheet reaches the items is judged by the substring "item". This holds for the
        // four sheets listed here.
        const bool reachesItems = QByteArray(sheet).contains("item");
        QCOMPARE(own.own > 0, !reachesItems);
        QCOMPARE(own.styled > 0, reachesItems);
        QCOMPARE(firstDifference(drawn, reference), QString());
    }
}

QTEST_MAIN(TestCellDelegate)
#include "tst_cell_delegate.moc"
