// The data grid over a real data set: its options, the indicator, the default
// column width, the cell editor and the keys of both option sets.
#include "engine/DataSet.h"
#include "platform/core/ExceptionGuard.h"
#include "platform/core/MessageRecorder.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DataSetModel.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/GridHeaders.h"
#include "support/DataFile.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "support/Waits.h"

#include <memory>

using namespace platform::grid;
using platform::DBGrid;
using platform::MessageRecorder;
using platform::MessageService;
using Mark = platform::grid::IndicatorHeader::Mark;
using engine::DataSetState;

namespace {

// The cell background colour of every column. The line check compares pixels against it.
const QColor CellColor(0, 255, 255);

// Three records of three fields; Nsa_tele may be required.
QList<testsupport::Field> fields(bool teleRequired)
{
    // The field lengths 20, 2 and 12 are the limits behind the editors' maximum lengths (20, 2)
    // and behind the telephone column's default width of twelve zeros.
    return {{"Nsa_famili", 20}, {"Nsa_initsi", 2}, {"Nsa_tele", 12, teleRequired}};
}

const QList<QStringList> Rows = {
    {"ИВАНОВ", "ИИ", "1111"},
    {"ПЕТРОВ", "ПП", "2222"},
    {"СИДОРОВ", "СС", "3333"},
};

// A width of -1 leaves the width to the grid. The first column's 131 pixels is one set by the
// column.
QList<GridColumn> columns()
{
    QList<GridColumn> result;
    for (const auto &[name, title, width] : {std::tuple{"Nsa_famili", "Фамилия", 131}, std::tuple{"Nsa_initsi", "И.О.", -1},
                                            std::tuple{"Nsa_tele", "Телефон", -1}}) {
        GridColumn c;
        c.fieldName = QString::fromUtf8(name);
        c.title = QString::fromUtf8(title);
        c.width = width;
        c.color = CellColor;
        c.titleColor = Qt::black;
        c.font = ColumnFont{"Times New Roman", 13, Qt::black, true, false, false};
        c.titleFont = ColumnFont{"Times New Roman", 15, Qt::white, true, false, true};
        result.append(c);
    }
    return result;
}

// A window with the grid over an open data set and a line edit to take the
// focus away from it.
struct Fixture {
    QTemporaryDir dir;
    engine::DataSet data{"Table1"};
    platform::DataSource source;
    QWidget window;
    DBGrid *grid = nullptr;
    QLineEdit *other = nullptr;
    QAction *f9 = nullptr;

    // autoEdit goes to the data source. teleRequired makes the third field required, which the
    // failing-post case uses. rows replaces the three default records, either with many records or
    // with none.
    explicit Fixture(Options options, bool autoEdit, bool teleRequired = false, const QList<QStringList> &rows = Rows)
    {
        const QString path = dir.filePath("data.xml");
        if (!testsupport::writeDataFile(path, fields(teleRequired), rows))
            return;
        data.setFileName(path.toStdString());
        data.open();
        source.setDataSet(&data);
        source.setAutoEdit(autoEdit);
        auto *layout = new QVBoxLayout(&window);
        other = new QLineEdit(&window);
        grid = new DBGrid(&window);
        layout->addWidget(other);
        layout->addWidget(grid);
        grid->setColumns(columns());
        grid->setDataSource(&source);
        grid->setOptions(options);
        // The F9 action uses an application-wide shortcut context. It lets the shortcut check see
        // F9 reach the window while the focus is in the grid or in its cell editor.
        f9 = new QAction(&window);
        f9->setShortcut(Qt::Key_F9);
        f9->setShortcutContext(Qt::ApplicationShortcut);
        window.addAction(f9);
        window.resize(500, 300);
        window.show();
    }

    // ready fails for any of these: the data file could not be written, the data set is not open,
    // the window did not become active in time, or the grid did not take the focus.
    bool ready()
    {
        if (!grid || !data.isActive() || !QTest::qWaitForWindowActive(&window, testsupport::waitLimit(5000)))
            return false;
        grid->setFocus(Qt::OtherFocusReason);
        return grid->hasFocus();
    }

    // value reads the data set, not the grid, so a check can tell what the record holds apart from
    // what an open editor shows.
    QString value(int row, int field) const { return QString::fromStdString(std::string(data.text(row, field))); }
};

// Many records, each telling its own number.
constexpr int ManyRows = 100000;

// Each record's first field is "Ф" plus its index padded to six digits, and the third field is the
// plain index. For example, record 3 holds "Ф000003" and "3".
QList<QStringList> manyRows(int count = ManyRows)
{
    QList<QStringList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("Ф%1").arg(i, 6, 10, QChar(u'0')), "АБ", QString::number(i)});
    return rows;
}

// What the grid shows against the data set: every row on screen, in every
// column, the record rowAt() names there; the current record highlighted
// where it shows and nothing highlighted where it doesn't; and the view's
// model never longer than the screen. Empty when all agrees.
QString screenDisagrees(const Fixture &f)
{
    const DBGrid &g = *f.grid;
    const int height = g.viewport()->height();
    // The model may hold one row more than fits, for a row partly shown at the bottom. The
    // vertical header must have exactly as many sections as the model has rows.
    if (g.model()->rowCount() > g.visibleRowCount() + 1 || g.verticalHeader()->count() != g.model()->rowCount())
        return QStringLiteral("%1 model rows for %2 on screen").arg(g.model()->rowCount()).arg(g.visibleRowCount());
    const int first = g.rowAt(0);
    // When the bottom pixel lies below the last row, the data set's last record ends the range.
    const int last = g.rowAt(height - 1) >= 0 ? g.rowAt(height - 1) : f.data.rowCount() - 1;
    // If rowAt(0) is -1, no rows are shown and the loop does not run.
    for (int row = std::max(first, 0); row <= last && first >= 0; ++row) {
        // Each row is probed at its middle, clamped into the viewport, so rows cut off at the top
        // or bottom are still checked.
        const int y = std::clamp(g.rowViewportPosition(row) + g.verticalHeader()->defaultSectionSize() / 2, 0, height - 1);
        if (g.rowAt(y) != row)
            return QStringLiteral("row %1 at %2 is %3").arg(row).arg(y).arg(g.rowAt(y));
        for (int c = 0; c < g.columnCount(); ++c) {
            const QModelIndex index = g.indexAt(QPoint(g.columnViewportPosition(c) + 2, y));
            if (index.data().toString() != f.value(row, c))
                return QStringLiteral("row %1 column %2 shows '%3', the record holds '%4'")
                    .arg(row).arg(c).arg(index.data().toString(), f.value(row, c));
            const bool current = row == f.data.currentRow();
            // A cell must be highlighted exactly when it belongs to the current record and is
            // either in the current column or in a row-select grid.
            if (g.selectionModel()->isSelected(index) != (current && (c == g.currentIndex().column() || (g.options() & dgRowSelect))))
                return QStringLiteral("row %1 column %2 highlighted wrongly").arg(row).arg(c);
        }
    }
    const int current = f.data.currentRow();
    // A current index must exist exactly when the current record falls within the rows on screen.
    const bool shown = current >= first && current <= last && first >= 0;
    if (shown != g.currentIndex().isValid())
        return QStringLiteral("current record %1 %2 a current index").arg(current).arg(shown ? "lacks" : "has");
    if (shown && g.rowAt(g.visualRect(g.currentIndex()).center().y()) != current)
        return QStringLiteral("the current index is not on record %1").arg(current);
    // With the current record scrolled away, nothing may stay highlighted.
    if (!shown && g.selectionModel()->hasSelection())
        return QStringLiteral("a highlight without the current record on screen");
    return {};
}

// Turns the mouse wheel over the rows, a notch at a time (down for positive).
void wheel(QWidget *viewport, int notches)
{
    // One event is sent per notch, with the standard 120-unit angle delta. A positive notch count
    // sends a negative delta, which scrolls the rows down.
    const QPoint at = viewport->rect().center();
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? -120 : 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    }
}

// Keys go where the focus is, as the keyboard sends them.
void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The target is looked up on every call, so once a key opens the cell editor, the next key
    // goes to the editor.
    QTest::keyClick(QApplication::focusWidget(), key, mods);
}

// Characters as a keyboard layout sends them (any script), each to the
// widget that has the focus at that moment.
void type(const QString &text)
{
    // The key code is the upper-cased character's code point, and the text is the character
    // itself. For example, "q" is sent as Key_Q with text "q", and "Щ" as its capital's code with
    // text "Щ".
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key(ch.toUpper().unicode()), QString(ch),
                            Qt::NoModifier);
}

// Failures that reach the default error box.
struct ErrorLog {
    QStringList errors;
    ErrorLog()
    {
        platform::setDefaultErrorHandler([this](const std::exception &e) { errors << QString::fromUtf8(e.what()); });
    }
    ~ErrorLog() { platform::setDefaultErrorHandler({}); }
};

} // namespace

class TestDBGrid : public QObject {
    Q_OBJECT
private slots:
    void optionsApplied_data();
    void optionsApplied();
    void linesFollowOptions_data();
    void linesFollowOptions();
    void indicatorMarksTheCurrentRecordsState();
    void clickOutsideTheRowsKeepsTheHighlight_data();
    void clickOutsideTheRowsKeepsTheHighlight();
    void defaultColumnWidth();

    void editorOpensOnlyWhereEditingIsAllowed_data();
    void editorOpensOnlyWhereEditingIsAllowed();
    void clickOnCurrentCellOpensEditorInEditOptionsOnly_data();
    void clickOnCurrentCellOpensEditorInEditOptionsOnly();
    void firstChangeEditsEnterWritesWithoutPosting();
    void escapeDropsTypedTextThenCancels();
    void movingAwayPostsTheRecord_data();
    void movingAwayPostsTheRecord();
    void dataSetEndingTheEditTakesTheEditorsText_data();
    void dataSetEndingTheEditTakesTheEditorsText();
    void failingPostKeepsTheGridOnTheRecord_data();
    void failingPostKeepsTheGridOnTheRecord();
    void insertAndAppend();
    void insertAndAppendNeedEditing();
    void tabMovesCellToCellAndOnToRecords();
    void leftAndRightPerOptionSet();
    void ctrlDeleteAsksAndDeletes_data();
    void ctrlDeleteAsksAndDeletes();
    void leavingEditingClosesEditorKeepingText();
    void losingFocusKeepsTextAndNewRecord();
    void menuShortcutsPassEditorAndGrid_data();
    void menuShortcutsPassEditorAndGrid();

    void keysScrollFar_data();
    void keysScrollFar();
    void scrollingLeavesTheRecord_data();
    void scrollingLeavesTheRecord();
    void keysOnARecordScrolledOut_data();
    void keysOnARecordScrolledOut();
    void clicksAfterScrolling();
    void indicatorMarksTheRowAfterScrolling();
    void editorAcrossScrolling_data();
    void editorAcrossScrolling();
    void recordsInsertedAndRemovedWhileScrolled();
    void resizingKeepsTheWindowTheScreens();
    void multiSelectionScrollsWithItsRecords();
    void columnsReachPastTheScrollBar();
    void emptyDataSet();
};

void TestDBGrid::optionsApplied_data()
{
    QTest::addColumn<Options>("options");
    QTest::newRow("view set") << ViewModeOptions;
    QTest::newRow("edit set") << EditModeOptions;
    QTest::newRow("nothing") << Options();
    QTest::newRow("editing only") << Options(dgEditing);
    QTest::newRow("multi-select, titles") << (dgMultiSelect | dgTitles);
}

// With autoEdit on, each row checks that every option bit maps onto the matching Qt view setting.
void TestDBGrid::optionsApplied()
{
    QFETCH(Options, options);
    Fixture f(options, true);
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    QCOMPARE(g.options(), options);
    QCOMPARE(g.horizontalHeader()->isVisible(), bool(options & dgTitles));
    QCOMPARE(g.verticalHeader()->isVisible(), bool(options & dgIndicator));
    QCOMPARE(g.horizontalHeader()->sectionsMovable(), bool(options & dgColumnResize));
    QCOMPARE(g.horizontalHeader()->sectionResizeMode(0),
             (options & dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    QCOMPARE(g.tabKeyNavigation(), bool(options & dgTabs));
    QCOMPARE(g.selectionBehavior(), (options & dgRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    QCOMPARE(g.selectionMode(),
             (options & dgMultiSelect) ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // dgRowSelect turns cell editing off even when dgEditing is set.
    const bool editing = (options & dgEditing) && !(options & dgRowSelect);
    QCOMPARE(g.canEditCell(), editing);
    // Without dgAlwaysShowSelection, the highlight brush of an inactive window is empty, so the
    // highlight vanishes when the window loses activation.
    QCOMPARE(g.palette().brush(QPalette::Inactive, QPalette::Highlight).style() != Qt::NoBrush,
             bool(options & dgAlwaysShowSelection));
    // The grid is never reached by Tab from outside.
    QCOMPARE(g.focusPolicy(), Qt::ClickFocus);

    // The highlight of the current position: the row or one cell.
    const QModelIndexList selected = g.selectionModel()->selectedIndexes();
    // Row select highlights every column of record 0, and cell select highlights only one cell.
    QCOMPARE(selected.size(), (options & dgRowSelect) ? g.columnCount() : 1);
    for (const QModelIndex &index : selected)
        QCOMPARE(index.row(), 0);
}

void TestDBGrid::linesFollowOptions_data()
{
    QTest::addColumn<Options>("lines");
    QTest::newRow("both") << (dgColLines | dgRowLines);
    QTest::newRow("columns") << Options(dgColLines);
    QTest::newRow("rows") << Options(dgRowLines);
    QTest::newRow("none") << Options();
}

void TestDBGrid::linesFollowOptions()
{
    QFETCH(Options, lines);
    Fixture f(dgTitles | dgIndicator | lines, false);
    QVERIFY(f.ready());
    // A cell off the current row, so that no highlight covers it.
    const QRect cell = f.grid->visualRect(f.grid->model()->index(1, 0));
    const QImage image = f.grid->viewport()->grab().toImage();
    // The cell's last column of pixels is the grid line when column lines are on, and the cell
    // colour otherwise. The bottom row of pixels works the same way for row lines.
    const QColor right = image.pixelColor(cell.right(), cell.center().y());
    const QColor bottom = image.pixelColor(cell.center().x(), cell.bottom());
    const QColor line = f.grid->gridLineColor();
    // Without this guard, a line colour equal to the cell colour would let both outcomes pass.
    QVERIFY(line != CellColor);
    QCOMPARE(right, (lines & dgColLines) ? line : CellColor);
    QCOMPARE(bottom, (lines & dgRowLines) ? line : CellColor);
}

void TestDBGrid::indicatorMarksTheCurrentRecordsState()
{
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    const IndicatorHeader *indicator = f.grid->indicator();
    QCOMPARE(indicator->mark(0), Mark::Browse);
    QCOMPARE(indicator->mark(1), Mark::None);

    press(Qt::Key_Down);
    QCOMPARE(indicator->mark(0), Mark::None);
    QCOMPARE(indicator->mark(1), Mark::Browse);

    // The first character typed starts editing the record, so the mark changes from Browse to
    // Edit.
    type("X");
    QCOMPARE(f.data.state(), DataSetState::Edit);
    QCOMPARE(indicator->mark(1), Mark::Edit);
    // The first Escape drops the editor's text and the second cancels the record's editing.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    QCOMPARE(f.data.state(), DataSetState::Browse);
    QCOMPARE(indicator->mark(1), Mark::Browse);

    // Insert adds a record at the current row 1. The current index stays on row 1, and the record
    // that was there moves to row 2 with no mark.
    press(Qt::Key_Insert);
    QCOMPARE(f.data.state(), DataSetState::Insert);
    QCOMPARE(f.grid->currentIndex().row(), 1);
    QCOMPARE(indicator->mark(1), Mark::Insert);
    QCOMPARE(indicator->mark(2), Mark::None);
}

// A column that sets no width takes as many "0" of its font as its field
// holds characters, with 4 pixels of margin, and never less than its title.
// The current row (view options) or cell (edit options) stays highlighted
// whatever the mouse does where no cell is.
void TestDBGrid::clickOutsideTheRowsKeepsTheHighlight_data()
{
    QTest::addColumn<Options>("options");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("modifiers");
    // Each option set gets four clicks: below the rows, right of the columns, Ctrl below the rows,
    // and Ctrl on the current row. A Ctrl-click would otherwise toggle the current cell's
    // highlight off.
    for (const auto &[set, name] : {std::pair{ViewModeOptions, "view"}, std::pair{EditModeOptions, "edit"}}) {
        QTest::addRow("%s, below the last row", name) << set << "below" << int(Qt::NoModifier);
        QTest::addRow("%s, right of the last column", name) << set << "right" << int(Qt::NoModifier);
        QTest::addRow("%s, Ctrl, below the last row", name) << set << "below" << int(Qt::ControlModifier);
        QTest::addRow("%s, Ctrl, on the current row", name) << set << "current" << int(Qt::ControlModifier);
    }
}

void TestDBGrid::clickOutsideTheRowsKeepsTheHighlight()
{
    QFETCH(Options, options);
    QFETCH(QString, where);
    QFETCH(int, modifiers);
    Fixture f(options, false);
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    press(Qt::Key_Down);
    QCOMPARE(f.data.currentRow(), 1);
    // Record 2, column 2 is the last cell. Points 20 pixels below it or to its right must still
    // lie inside the viewport, as the check below confirms.
    const QRect last = g.visualRect(f.grid->model()->index(2, 2));
    QPoint point = g.visualRect(g.currentIndex()).center();
    if (where == "below")
        point = QPoint(last.center().x(), last.bottom() + 20);
    else if (where == "right")
        point = QPoint(last.right() + 20, g.visualRect(g.currentIndex()).center().y());
    QVERIFY(g.viewport()->rect().contains(point));
    QVERIFY(g.selectionModel()->isSelected(g.currentIndex()));
    QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), point);

    QCOMPARE(f.data.currentRow(), 1);
    QCOMPARE(g.currentIndex().row(), 1);
    QVERIFY(g.selectionModel()->isSelected(g.currentIndex()));
    if (options & dgRowSelect)
        QVERIFY(g.selectionModel()->isRowSelected(1, {}));
    // Exactly one cell or one row stays highlighted, so no click added a second selection.
    QCOMPARE(g.selectionModel()->selectedIndexes().size(), (options & dgRowSelect) ? g.columnCount() : 1);
}

void TestDBGrid::defaultColumnWidth()
{
    Fixture f(ViewModeOptions, false);
    QVERIFY(f.ready());
    const QList<GridColumn> cols = columns();
    const auto zeros = [&](int column, int chars) {
        // The width is the advance of "0" in the cell font times the field length, plus 4. For the
        // 12-character telephone field, that is twelve zeros plus 4.
        return QFontMetrics(cols[column].font.toFont()).horizontalAdvance(QLatin1Char('0')) * chars + 4;
    };
    const auto title = [&](int column) {
        return QFontMetrics(cols[column].titleFont.toFont()).horizontalAdvance(cols[column].title) + 4;
    };
    QCOMPARE(f.grid->columnWidth(0), 131); // set by the column
    // Two characters are narrower than "И.О.": the title decides.
    QVERIFY(title(1) > zeros(1, 2));
    QCOMPARE(f.grid->columnWidth(1), title(1));
    // Twelve characters are wider than "Телефон".
    QVERIFY(zeros(2, 12) > title(2));
    QCOMPARE(f.grid->columnWidth(2), zeros(2, 12));
    // A width the user dragged stays when the data set's rows change.
    f.grid->setColumnWidth(2, 222);
    // An insert followed by a cancel changes the data set's rows twice without posting anything.
    f.data.insert();
    f.data.cancel();
    QCOMPARE(f.grid->columnWidth(2), 222);
}

void TestDBGrid::editorOpensOnlyWhereEditingIsAllowed_data()
{
    QTest::addColumn<Options>("options");
    QTest::addColumn<bool>("autoEdit");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allSelected");
    const Options edit = EditModeOptions;
    const Options view = ViewModeOptions;
    // The letter replaces the text, Backspace empties it, F2 keeps the text with the caret at the
    // end, and Enter keeps it with all of it selected. In every case the caret ends after the
    // text.
    QTest::newRow("edit: letter replaces") << edit << true << int(Qt::Key_Q) << true << "q" << false;
    QTest::newRow("edit: Backspace empties") << edit << true << int(Qt::Key_Backspace) << true << "" << false;
    QTest::newRow("edit: F2, caret at end") << edit << true << int(Qt::Key_F2) << true << "ИВАНОВ" << false;
    QTest::newRow("edit: Enter, text selected") << edit << true << int(Qt::Key_Return) << true << "ИВАНОВ" << true;
    QTest::newRow("view: letter") << view << false << int(Qt::Key_Q) << false << "" << false;
    QTest::newRow("view: F2") << view << false << int(Qt::Key_F2) << false << "" << false;
    QTest::newRow("view: Enter") << view << false << int(Qt::Key_Return) << false << "" << false;
    QTest::newRow("view: Backspace") << view << false << int(Qt::Key_Backspace) << false << "" << false;
    // Both the edit option set and the data source's automatic editing are needed. Either one
    // alone opens no editor.
    QTest::newRow("edit set, no automatic editing") << edit << false << int(Qt::Key_Q) << false << "" << false;
    QTest::newRow("view set with automatic editing") << view << true << int(Qt::Key_F2) << false << "" << false;
}

void TestDBGrid::editorOpensOnlyWhereEditingIsAllowed()
{
    QFETCH(Options, options);
    QFETCH(bool, autoEdit);
    QFETCH(int, key);
    QFETCH(bool, opens);
    QFETCH(QString, text);
    QFETCH(bool, allSelected);
    Fixture f(options, autoEdit);
    QVERIFY(f.ready());
    press(Qt::Key(key));
    QLineEdit *editor = f.grid->cellEditor();
    QCOMPARE(editor != nullptr, opens);
    if (opens) {
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(editor->text(), text);
        QCOMPARE(editor->selectedText() == text && !text.isEmpty(), allSelected);
        QCOMPARE(editor->cursorPosition(), int(text.size()));
        // 20 is the first field's length, taken from the data file's definition.
        QCOMPARE(editor->maxLength(), 20);
    } else {
        // Nothing typed reaches the record, and typing doesn't search either.
        QCOMPARE(f.data.state(), DataSetState::Browse);
        QCOMPARE(f.value(0, 0), QString("ИВАНОВ"));
        // The current row stays 0, so typed letters did not jump to a matching record.
        QCOMPARE(f.grid->currentIndex().row(), 0);
    }
}

void TestDBGrid::clickOnCurrentCellOpensEditorInEditOptionsOnly_data()
{
    QTest::addColumn<Options>("options");
    QTest::addColumn<bool>("autoEdit");
    QTest::newRow("edit") << EditModeOptions << true;
    QTest::newRow("view") << ViewModeOptions << false;
}

void TestDBGrid::clickOnCurrentCellOpensEditorInEditOptionsOnly()
{
    QFETCH(Options, options);
    QFETCH(bool, autoEdit);
    Fixture f(options, autoEdit);
    QVERIFY(f.ready());
    // A click on another row makes it current in both sets.
    const QPoint second = f.grid->visualRect(f.grid->model()->index(1, 1)).center();
    // This click is on row 1 column 1. The same point is clicked again below.
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, second);
    QCOMPARE(f.data.currentRow(), 1);
    QCOMPARE(f.grid->currentIndex().row(), 1);
    QVERIFY(!f.grid->cellEditor());
    // A later click on the current cell opens the editor in the edit set only
    // (once the time for a double click has passed).
    QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {}, second);
    if (options & dgRowSelect) {
        // Row select leaves no edit triggers. processEvents lets any delayed edit request run
        // before the check that no editor opened.
        QCOMPARE(f.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCoreApplication::processEvents();
        QVERIFY(!f.grid->cellEditor());
    } else {
        // The editor opens only after the double-click interval, so the check is retried until it
        // appears.
        QTRY_VERIFY(f.grid->cellEditor());
        QCOMPARE(f.grid->cellEditor()->text(), QString("ПП"));
    }
}

void TestDBGrid::firstChangeEditsEnterWritesWithoutPosting()
{
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    press(Qt::Key_F2);
    QCOMPARE(f.data.state(), DataSetState::Browse); // opening alone changes nothing
    // The first character typed starts the record's edit, but the text stays in the editor until
    // Enter.
    type("А");
    QCOMPARE(f.data.state(), DataSetState::Edit);
    QCOMPARE(f.value(0, 0), QString("ИВАНОВ")); // not in the record yet
    press(Qt::Key_Return);
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(QApplication::focusWidget(), f.grid);
    QCOMPARE(f.value(0, 0), QString("ИВАНОВА"));
    QCOMPARE(f.data.state(), DataSetState::Edit);
    // Enter only writes the text into the record. The record stays in Edit and is not saved.
    QVERIFY(!f.data.changedSinceOpen());
    // The editor takes no more characters than the field holds.
    press(Qt::Key_Right);
    type("1234567890");
    QCOMPARE(f.grid->cellEditor()->maxLength(), 2);
    QCOMPARE(f.grid->cellEditor()->text(), QString("12"));
}

void TestDBGrid::escapeDropsTypedTextThenCancels()
{
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    type("ЩУКИН");
    // The first Escape only drops the editor's text. The record remains in Edit, because typing
    // started it.
    press(Qt::Key_Escape);
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(f.data.state(), DataSetState::Edit);
    QCOMPARE(f.value(0, 0), QString("ИВАНОВ"));
    press(Qt::Key_Escape);
    QCOMPARE(f.data.state(), DataSetState::Browse);

    // With the text written and the editor opened again unchanged, one
    // Escape cancels the record's editing.
    type("ЩУКИН");
    press(Qt::Key_Return);
    press(Qt::Key_F2);
    // After the text was written with Enter, reopening the editor and pressing Escape leaves the
    // editor with nothing of its own to drop, so this Escape cancels the edit and restores the
    // stored name.
    press(Qt::Key_Escape);
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(f.data.state(), DataSetState::Browse);
    QCOMPARE(f.value(0, 0), QString("ИВАНОВ"));
}

void TestDBGrid::movingAwayPostsTheRecord_data()
{
    QTest::addColumn<bool>("enterFirst");
    QTest::addColumn<int>("key");
    QTest::newRow("Enter, Down") << true << int(Qt::Key_Down);
    QTest::newRow("editor open, Down") << false << int(Qt::Key_Down);
    QTest::newRow("editor open, Page Down") << false << int(Qt::Key_PageDown);
}

void TestDBGrid::movingAwayPostsTheRecord()
{
    QFETCH(bool, enterFirst);
    QFETCH(int, key);
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    type("ЩУКИН");
    if (enterFirst)
        press(Qt::Key_Return);
    // Down or Page Down posts the record before moving, whether or not Enter wrote the text first.
    press(Qt::Key(key));
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(f.data.state(), DataSetState::Browse);
    QVERIFY(f.data.currentRow() > 0);
    QCOMPARE(f.grid->currentIndex().row(), f.data.currentRow());
    QCOMPARE(f.value(0, 0), QString("ЩУКИН"));
    QVERIFY(f.data.changedSinceOpen());
}

// Ended from outside the grid (a search, a report's walk), the edit takes
// the text still being typed in the cell editor first.
void TestDBGrid::dataSetEndingTheEditTakesTheEditorsText_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("search") << "setFiltered";
    QTest::newRow("report's walk") << "first";
    QTest::newRow("post") << "post";
}

void TestDBGrid::dataSetEndingTheEditTakesTheEditorsText()
{
    QFETCH(QString, operation);
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    type("ЩУКИН");
    QVERIFY(f.grid->cellEditor());
    QCOMPARE(f.value(0, 0), QString("ИВАНОВ"));
    // Each operation ends the edit from the data set's side. The grid must hand over the typed
    // text before the edit ends, or "ЩУКИН" would be lost.
    if (operation == "setFiltered")
        f.data.setFiltered(true);
    else if (operation == "first")
        f.data.first();
    else
        f.data.post();
    QCOMPARE(f.data.state(), DataSetState::Browse);
    QVERIFY(f.data.changedSinceOpen());
    QCOMPARE(f.value(0, 0), QString("ЩУКИН"));
    // An editor still open shows the record's text and has nothing more to give.
    if (QLineEdit *editor = f.grid->cellEditor()) {
        QCOMPARE(editor->text(), QString("ЩУКИН"));
        QVERIFY(!editor->isModified());
    }
}

void TestDBGrid::failingPostKeepsTheGridOnTheRecord_data()
{
    QTest::addColumn<bool>("byClick");
    QTest::newRow("Down") << false;
    QTest::newRow("click on another row") << true;
}

void TestDBGrid::failingPostKeepsTheGridOnTheRecord()
{
    QFETCH(bool, byClick);
    ErrorLog log;
    Fixture f(EditModeOptions, true, true);
    QVERIFY(f.ready());
    // Two Tabs reach the telephone column, which the fixture made required.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(f.grid->currentIndex().column(), 2);
    press(Qt::Key_Backspace); // the required telephone emptied
    QCOMPARE(f.grid->cellEditor()->text(), QString());
    if (byClick)
        QTest::mouseClick(f.grid->viewport(), Qt::LeftButton, {},
                          f.grid->visualRect(f.grid->model()->index(2, 0)).center());
    else
        press(Qt::Key_Down);
    // The move tries to post the record. The post fails because the required field is empty, and
    // the failure reaches the default error handler exactly once.
    QCOMPARE(log.errors, QStringList{"Field 'Nsa_tele' must have a value"});
    QCOMPARE(f.data.currentRow(), 0);
    QCOMPARE(f.grid->currentIndex().row(), 0);
    QCOMPARE(f.data.state(), DataSetState::Edit);
    // The emptied value is in the record, yet nothing was saved and the grid stays on record 0 in
    // Edit.
    QCOMPARE(f.value(0, 2), QString());
    QVERIFY(!f.data.changedSinceOpen());
}

void TestDBGrid::insertAndAppend()
{
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    press(Qt::Key_Down);
    // Insert puts the new record at row 1 and pushes "ПЕТРОВ" to row 2.
    press(Qt::Key_Insert); // at the current position
    QCOMPARE(f.data.rowCount(), 4);
    QCOMPARE(f.data.state(), DataSetState::Insert);
    QCOMPARE(f.data.currentRow(), 1);
    QCOMPARE(f.value(1, 0), QString());
    QCOMPARE(f.value(2, 0), QString("ПЕТРОВ"));
    press(Qt::Key_Escape); // cancels the insertion
    QCOMPARE(f.data.rowCount(), 3);
    QCOMPARE(f.data.state(), DataSetState::Browse);
    QCOMPARE(f.data.currentRow(), 1);
    QCOMPARE(f.grid->currentIndex().row(), 1);

    // Down on the last record appends; not again while that one is unchanged.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    QCOMPARE(f.data.rowCount(), 4);
    QCOMPARE(f.data.state(), DataSetState::Insert);
    QCOMPARE(f.data.currentRow(), 3);
    QCOMPARE(f.grid->currentIndex().row(), 3);
    // The appended record is still empty, so this Down neither appends nor moves.
    press(Qt::Key_Down);
    QCOMPARE(f.data.rowCount(), 4);
    QCOMPARE(f.data.currentRow(), 3);
    // A value makes it a record: Down posts it and appends the next one.
    type("ЯКОВЛЕВ");
    // With a value in it, Down posts record 3 and appends record 4.
    press(Qt::Key_Down);
    QCOMPARE(f.value(3, 0), QString("ЯКОВЛЕВ"));
    QCOMPARE(f.data.rowCount(), 5);
    QCOMPARE(f.data.currentRow(), 4);
    QCOMPARE(f.data.state(), DataSetState::Insert);
    // Up drops the unchanged new record again.
    press(Qt::Key_Up);
    QCOMPARE(f.data.rowCount(), 4);
    QCOMPARE(f.data.currentRow(), 3);
    QCOMPARE(f.data.state(), DataSetState::Browse);
    QVERIFY(f.data.changedSinceOpen());
}

void TestDBGrid::insertAndAppendNeedEditing()
{
    Fixture f(ViewModeOptions, false);
    QVERIFY(f.ready());
    // With the view set and no automatic editing, Insert adds nothing, and Down on the last record
    // stops there: 3 records, current row 2.
    press(Qt::Key_Insert);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    QCOMPARE(f.data.rowCount(), 3);
    QCOMPARE(f.data.currentRow(), 2);
    QCOMPARE(f.data.state(), DataSetState::Browse);
}

void TestDBGrid::tabMovesCellToCellAndOnToRecords()
{
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    // A position counts only when the grid's current index and the data set's current record
    // agree.
    const auto at = [&](int row, int column) {
        return f.grid->currentIndex() == f.grid->model()->index(row, column) && f.data.currentRow() == row;
    };
    // Tabs go (0,0) → (0,1) → (0,2) → (1,0). Shift+Tab goes back from (1,0) to (0,2).
    press(Qt::Key_Tab);
    QVERIFY(at(0, 1));
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QVERIFY(at(1, 0));
    QCOMPARE(QApplication::focusWidget(), f.grid); // Tab stays inside the grid
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY(at(0, 2));
    // From the editor: its text goes into the record and the move posts it.
    press(Qt::Key_Tab);
    type("ЩУКИН");
    // Tab writes the editor's text and moves to (1,1). The record stays in Edit because the move
    // is within one record.
    press(Qt::Key_Tab);
    QVERIFY(!f.grid->cellEditor());
    QVERIFY(at(1, 1));
    QCOMPARE(f.value(1, 0), QString("ЩУКИН"));
    QCOMPARE(f.data.state(), DataSetState::Edit);
    // Past the last cell of the last record a new one is appended.
    for (int i = 0; i < 5; ++i)
        press(Qt::Key_Tab);
    QCOMPARE(f.data.state(), DataSetState::Insert);
    QCOMPARE(f.data.rowCount(), 4);
    QVERIFY(at(3, 0));
    QVERIFY(f.data.changedSinceOpen());
}

void TestDBGrid::leftAndRightPerOptionSet()
{
    {
        // In the view set, Right and Left move between records, not columns. Right, Right, Left
        // ends on record 1.
        Fixture f(ViewModeOptions, false);
        QVERIFY(f.ready());
        press(Qt::Key_Right);
        QCOMPARE(f.data.currentRow(), 1);
        press(Qt::Key_Right);
        press(Qt::Key_Left);
        QCOMPARE(f.data.currentRow(), 1);
    }
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    press(Qt::Key_Right);
    QCOMPARE(f.data.currentRow(), 0);
    QCOMPARE(f.grid->currentIndex().column(), 1);
    press(Qt::Key_Left);
    QCOMPARE(f.grid->currentIndex().column(), 0);
    // Inside the editor only the caret moves.
    press(Qt::Key_F2);
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    QCOMPARE(f.grid->cellEditor()->cursorPosition(), 4);
    press(Qt::Key_Right);
    QCOMPARE(f.grid->cellEditor()->cursorPosition(), 5);
    QCOMPARE(f.grid->currentIndex().column(), 0);
}

void TestDBGrid::ctrlDeleteAsksAndDeletes_data()
{
    QTest::addColumn<Options>("options");
    QTest::addColumn<bool>("autoEdit");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("view, OK") << ViewModeOptions << false << int(MessageService::OK) << true;
    QTest::newRow("view, Cancel") << ViewModeOptions << false << int(MessageService::Cancel) << false;
    QTest::newRow("edit, OK") << EditModeOptions << true << int(MessageService::OK) << true;
    QTest::newRow("edit, Cancel") << EditModeOptions << true << int(MessageService::Cancel) << false;
    // NoButton stands for a box closed without choosing a button, which must not delete anything.
    QTest::newRow("box closed") << ViewModeOptions << false << int(MessageService::NoButton) << false;
}

void TestDBGrid::ctrlDeleteAsksAndDeletes()
{
    QFETCH(Options, options);
    QFETCH(bool, autoEdit);
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    Fixture f(options, autoEdit);
    QVERIFY(f.ready());
    // The recorder answers the confirmation, so no real box blocks the run.
    MessageRecorder boxes;
    boxes.enqueueAnswer(answer);
    press(Qt::Key_Down);
    press(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().caption, QString("Confirm"));
    QCOMPARE(boxes.last().text, QString("Delete record?"));
    QCOMPARE(boxes.last().icon, platform::MsgIcon::Question);
    QCOMPARE(boxes.last().buttons, MessageService::OK | MessageService::Cancel);
    QCOMPARE(f.data.rowCount(), deleted ? 2 : 3);
    // After a delete, the next record "СИДОРОВ" moves up into row 1.
    QCOMPARE(f.value(1, 0), QString(deleted ? "СИДОРОВ" : "ПЕТРОВ"));
    QCOMPARE(f.data.changedSinceOpen(), deleted);
    QCOMPARE(f.grid->currentIndex().row(), f.data.currentRow());
}

void TestDBGrid::leavingEditingClosesEditorKeepingText()
{
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    type("ЩУКИН");
    QVERIFY(f.grid->cellEditor());
    f.source.setAutoEdit(false);
    // Leaving the edit set while the editor is open writes its text into the record and closes it.
    // The record is not posted.
    f.grid->setOptions(ViewModeOptions);
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(f.value(0, 0), QString("ЩУКИН"));
    QCOMPARE(f.data.state(), DataSetState::Edit);
    QVERIFY(!f.data.changedSinceOpen());
    // No editor opens on it any more.
    press(Qt::Key_F2);
    // With no editor possible, F2 and the typed letter leave the record's text as it was.
    type("Я");
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(f.value(0, 0), QString("ЩУКИН"));
}

void TestDBGrid::losingFocusKeepsTextAndNewRecord()
{
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    type("ЩУКИН");
    // Losing the focus closes the editor, writes its text into the record and keeps the record in
    // Edit.
    f.other->setFocus(Qt::OtherFocusReason);
    QVERIFY(!f.grid->cellEditor());
    QCOMPARE(f.value(0, 0), QString("ЩУКИН"));
    QCOMPARE(f.data.state(), DataSetState::Edit);

    f.grid->setFocus(Qt::OtherFocusReason);
    // With no editor open, Escape cancels the record's editing. Insert then starts a new record,
    // which survives the next loss of focus.
    press(Qt::Key_Escape);
    press(Qt::Key_Insert);
    f.other->setFocus(Qt::OtherFocusReason);
    QCOMPARE(f.data.state(), DataSetState::Insert);
    QCOMPARE(f.data.rowCount(), 4);
}

void TestDBGrid::menuShortcutsPassEditorAndGrid_data()
{
    QTest::addColumn<bool>("editorOpen");
    QTest::newRow("grid") << false;
    QTest::newRow("cell editor") << true;
}

void TestDBGrid::menuShortcutsPassEditorAndGrid()
{
    QFETCH(bool, editorOpen);
    Fixture f(EditModeOptions, true);
    QVERIFY(f.ready());
    if (editorOpen)
        type("Щ");
    QWidget *focus = QApplication::focusWidget();
    QCOMPARE(focus == f.grid, !editorOpen);
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_F1, Qt::NoModifier}, {Qt::Key_F9, Qt::NoModifier},
        {Qt::Key_P, Qt::ControlModifier}, {Qt::Key_X, Qt::AltModifier}};
    for (const auto &[key, mods] : keys) {
        // Each ShortcutOverride starts unaccepted and must stay so after the focus widget sees it.
        // Otherwise the grid or its editor would keep the key from the program's menus and
        // actions.
        QKeyEvent override(QEvent::ShortcutOverride, key, mods);
        override.setAccepted(false);
        QApplication::sendEvent(focus, &override);
        QVERIFY2(!override.isAccepted(), qPrintable(QKeySequence(key | mods).toString()));
    }
    QSignalSpy triggered(f.f9, &QAction::triggered);
    // The real F9 press must reach the application-wide action exactly once and leave an open
    // editor open.
    press(Qt::Key_F9);
    QCOMPARE(triggered.size(), 1);
    QCOMPARE(f.grid->cellEditor() != nullptr, editorOpen);
}

// Keys across many records: the record moves as in a table of all the rows,
// the target scrolled into view, the screen always the data set's.
void TestDBGrid::keysScrollFar_data()
{
    QTest::addColumn<Options>("options");
    // Keys as "key,modifier,times" triples.
    QTest::addColumn<QList<int>>("keys");
    // Expected current row and scroll position, as a * n + b * rows + c,
    // n being the rows on screen: {a, b, c} each.
    QTest::addColumn<QList<int>>("row");
    QTest::addColumn<QList<int>>("top");
    const int ctrl = int(Qt::ControlModifier);
    for (const auto &[set, name] : {std::pair{ViewModeOptions, "view"}, std::pair{EditModeOptions, "edit"}}) {
        // Worked example with n rows on screen: Ctrl+End gives row {0,1,-1}, which is ManyRows -
        // 1, and top {-1,1,0}, which is ManyRows - n, so the last row sits at the bottom.
        QTest::addRow("%s: Ctrl+End", name) << set << QList<int>{Qt::Key_End, ctrl, 1} << QList<int>{0, 1, -1}
                                             << QList<int>{-1, 1, 0};
        QTest::addRow("%s: Ctrl+End, Ctrl+Home", name)
            << set << QList<int>{Qt::Key_End, ctrl, 1, Qt::Key_Home, ctrl, 1} << QList<int>{0, 0, 0} << QList<int>{0, 0, 0};
        // Three Page Downs move the record to 3n and scroll to 2n + 1, putting the record on the
        // bottom row.
        QTest::addRow("%s: Page Down three times", name)
            << set << QList<int>{Qt::Key_PageDown, 0, 3} << QList<int>{3, 0, 0} << QList<int>{2, 0, 1};
        QTest::addRow("%s: Page Down three times, Page Up", name)
            << set << QList<int>{Qt::Key_PageDown, 0, 3, Qt::Key_PageUp, 0, 1} << QList<int>{2, 0, 0} << QList<int>{2, 0, 0};
        // A count of -5 means n + 5 presses. The record reaches n + 5 and the top reaches 6, so
        // the record is the bottom row.
        QTest::addRow("%s: Down past the screen", name)
            << set << QList<int>{Qt::Key_Down, 0, -5} << QList<int>{1, 0, 5} << QList<int>{0, 0, 6};
        // n + 1 Ups from the last record reach ManyRows - n - 2, which is scrolled to the top.
        QTest::addRow("%s: Ctrl+End, Up past the screen", name)
            << set << QList<int>{Qt::Key_End, ctrl, 1, Qt::Key_Up, 0, -1} << QList<int>{-1, 1, -2} << QList<int>{-1, 1, -2};
        QTest::addRow("%s: Ctrl+End, Page Up, Page Down", name)
            << set << QList<int>{Qt::Key_End, ctrl, 1, Qt::Key_PageUp, 0, 1, Qt::Key_PageDown, 0, 1}
            << QList<int>{0, 1, -1} << QList<int>{-1, 1, 0};
    }
}

void TestDBGrid::keysScrollFar()
{
    QFETCH(Options, options);
    QFETCH(QList<int>, keys);
    QFETCH(QList<int>, row);
    QFETCH(QList<int>, top);
    // With the view set there is no automatic editing, and the many-record data set replaces the
    // default three records.
    Fixture f(options, false, false, manyRows());
    QVERIFY(f.ready());
    const int n = f.grid->visibleRowCount();
    QVERIFY(n > 3);
    for (int i = 0; i + 2 < keys.size(); i += 3) {
        // A negative count is n - count presses: "past the screen".
        const int times = keys[i + 2] > 0 ? keys[i + 2] : n - keys[i + 2];
        for (int k = 0; k < times; ++k)
            press(Qt::Key(keys[i]), Qt::KeyboardModifiers(keys[i + 1]));
    }
    // For example, {-1, 1, 0} with n = 12 gives 100000 - 12 = 99988.
    const auto at = [&](const QList<int> &e) { return e[0] * n + e[1] * ManyRows + e[2]; };
    QCOMPARE(f.data.currentRow(), at(row));
    QCOMPARE(f.grid->verticalScrollBar()->value(), at(top));
    // The vertical scroll bar counts records, not pixels, with a page of n rows.
    QCOMPARE(f.grid->verticalScrollBar()->maximum(), ManyRows - n);
    QCOMPARE(f.grid->verticalScrollBar()->pageStep(), n);
    QCOMPARE(screenDisagrees(f), QString());
    // The current row shows whole.
    const int y = f.grid->rowViewportPosition(f.data.currentRow());
    QVERIFY(y >= 0);
    QVERIFY(y + f.grid->verticalHeader()->defaultSectionSize() <= f.grid->viewport()->height());
    // On the last record, the row sits flush with the viewport's bottom edge.
    if (f.data.currentRow() == ManyRows - 1)
        QCOMPARE(y + f.grid->verticalHeader()->defaultSectionSize(), f.grid->viewport()->height());
}

// The wheel and the scroll bar move the view, not the record; the next key
// brings the record back into view.
void TestDBGrid::scrollingLeavesTheRecord_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("wheel") << "wheel";
    QTest::newRow("scroll bar set to the end") << "end";
    QTest::newRow("slider dragged to the end") << "drag";
    QTest::newRow("click below the slider") << "page";
}

void TestDBGrid::scrollingLeavesTheRecord()
{
    QFETCH(QString, how);
    Fixture f(ViewModeOptions, false, false, manyRows());
    QVERIFY(f.ready());
    const int n = f.grid->visibleRowCount();
    QScrollBar *bar = f.grid->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible());
    int expected = 0;
    if (how == "wheel") {
        wheel(f.grid->viewport(), 10);
        // A notch scrolls some lines, never more than a page.
        expected = 10 * std::min(QApplication::wheelScrollLines(), n);
    } else if (how == "end") {
        bar->setValue(bar->maximum());
        expected = ManyRows - n;
    } else {
        // The style option mirrors the scroll bar's state, so the style reports where the slider
        // and the groove are drawn.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        const QRect slider = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
        if (how == "drag") {
            QTest::mousePress(bar, Qt::LeftButton, {}, slider.center());
            // The drag goes 50 pixels past the groove's end, which pins the slider to the maximum.
            QMouseEvent move(QEvent::MouseMove, QPointF(slider.center().x(), groove.bottom() + 50),
                             bar->mapToGlobal(QPointF(slider.center().x(), groove.bottom() + 50)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(bar, &move);
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(slider.center().x(), groove.bottom() + 50));
            expected = ManyRows - n;
        } else {
            // A click just below the slider moves one page, to row n.
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(slider.center().x(), slider.bottom() + 5));
            expected = n;
        }
    }
    QCOMPARE(bar->value(), expected);
    QCOMPARE(f.data.currentRow(), 0);
    // At the end, the top row may be shown only in part, so the first row at pixel 0 is taken
    // instead of the scroll value.
    QCOMPARE(f.grid->topRow(), expected == ManyRows - n ? f.grid->rowAt(0) : expected);
    QCOMPARE(screenDisagrees(f), QString());
    // Record 0 is scrolled out of view, so no current index remains.
    QVERIFY(!f.grid->currentIndex().isValid());

    press(Qt::Key_Down);
    QCOMPARE(f.data.currentRow(), 1);
    // Down moves the record to 1 and scrolls so that record 1 is the top row.
    QCOMPARE(bar->value(), 1);
    QCOMPARE(screenDisagrees(f), QString());
}

// With its record scrolled out of view, the keys that act on the current
// cell bring it back into view and act on it there.
void TestDBGrid::keysOnARecordScrolledOut_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("editorText"); // "-" for no editor
    QTest::newRow("F2") << int(Qt::Key_F2) << 0 << "Ф000003";
    QTest::newRow("a letter") << int(Qt::Key_Q) << 0 << "q";
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 1 << "-";
    QTest::newRow("Right") << int(Qt::Key_Right) << 1 << "-";
    QTest::newRow("End") << int(Qt::Key_End) << 2 << "-";
}

void TestDBGrid::keysOnARecordScrolledOut()
{
    QFETCH(int, key);
    QFETCH(int, column);
    QFETCH(QString, editorText);
    Fixture f(EditModeOptions, true, false, manyRows());
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    f.data.moveToRow(3);
    // Twenty notches push record 3 above the viewport, which the next check confirms by its
    // negative position.
    wheel(g.viewport(), 20);
    QVERIFY(g.rowViewportPosition(3) < 0);
    press(Qt::Key(key));
    QCOMPARE(f.data.currentRow(), 3);
    // The key scrolls record 3 back to the top row before acting on it.
    QCOMPARE(g.verticalScrollBar()->value(), 3);
    QCOMPARE(g.currentIndex().column(), column);
    QCOMPARE(g.rowAt(g.visualRect(g.currentIndex()).center().y()), 3);
    if (editorText == "-") {
        QVERIFY(!g.cellEditor());
        QCOMPARE(screenDisagrees(f), QString());
    } else {
        QVERIFY(g.cellEditor());
        // F2 opens the editor on the record's own text. A letter replaces it.
        QCOMPARE(g.cellEditor()->text(), editorText);
        QCOMPARE(g.rowAt(g.cellEditor()->geometry().center().y()), 3);
    }
}

void TestDBGrid::clicksAfterScrolling()
{
    Fixture f(EditModeOptions, true, false, manyRows());
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    const int h = g.verticalHeader()->defaultSectionSize();
    wheel(g.viewport(), 5);
    const int top = g.verticalScrollBar()->value();
    QVERIFY(top > 0);
    // The third row on screen.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(g.columnViewportPosition(1) + 5, 2 * h + h / 2));
    QCOMPARE(f.data.currentRow(), top + 2);
    QCOMPARE(g.verticalScrollBar()->value(), top);
    QCOMPARE(g.currentIndex().column(), 1);
    QCOMPARE(screenDisagrees(f), QString());
    // Clicked again, its cell opens the editor on that record.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(g.columnViewportPosition(1) + 5, 2 * h + h / 2));
    // The second click opens the editor only after the double-click interval, so the check is
    // retried.
    QTRY_VERIFY(g.cellEditor());
    QCOMPARE(g.cellEditor()->text(), f.value(top + 2, 1));
    press(Qt::Key_Escape);
    // A row shown in part at the bottom comes into view whole.
    const int bottom = g.rowAt(g.viewport()->height() - 1);
    QVERIFY(bottom > top + 2);
    // The click lands on the viewport's last pixel row, where the bottom record is shown only in
    // part. The grid must scroll it fully into view.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, QPoint(g.columnViewportPosition(0) + 5, g.viewport()->height() - 1));
    QCOMPARE(f.data.currentRow(), bottom);
    QVERIFY(g.rowViewportPosition(bottom) + h <= g.viewport()->height());
    QCOMPARE(screenDisagrees(f), QString());
}

// The indicator marks the current record's row wherever it stands on screen.
void TestDBGrid::indicatorMarksTheRowAfterScrolling()
{
    Fixture f(EditModeOptions, true, false, manyRows());
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    f.data.moveToRow(50000);
    wheel(g.viewport(), 1);
    const int h = g.verticalHeader()->defaultSectionSize();
    // The indicator image is scanned line by line. Each line with a black pixel is mapped through
    // rowAt to a record. Repeats of the same record are merged, and the rest of a line is skipped
    // after its first black pixel.
    const auto markedRows = [&] {
        // Rows whose indicator cell has black in it.
        const QImage image = g.indicator()->viewport()->grab().toImage();
        QList<int> rows;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == Qt::black) {
                    const int row = g.rowAt(y);
                    if (rows.isEmpty() || rows.last() != row)
                        rows.append(row);
                    break;
                }
        return rows;
    };
    const int y = g.rowViewportPosition(50000);
    QVERIFY(y >= 0 && y + h <= g.viewport()->height());
    QCOMPARE(g.indicator()->mark(50000), Mark::Browse);
    QCOMPARE(g.indicator()->mark(50001), Mark::None);
    QCOMPARE(markedRows(), QList<int>{50000});
    type("Щ");
    QCOMPARE(g.indicator()->mark(50000), Mark::Edit);
    QCOMPARE(markedRows(), QList<int>{50000});
    // Two Escapes drop the typed text and cancel the edit before scrolling.
    press(Qt::Key_Escape);
    press(Qt::Key_Escape);
    // Scrolled out, no row is marked.
    wheel(g.viewport(), 20);
    QCOMPARE(markedRows(), QList<int>());
}

void TestDBGrid::editorAcrossScrolling_data()
{
    // Row 1 stays on screen when the window shrinks, while row 10 may fall below the smaller
    // viewport.
    QTest::addColumn<int>("notches"); // 0: out and back, -1: no wheel, the window made smaller
    QTest::addColumn<int>("row");
    QTest::newRow("a notch") << 1 << 10;
    QTest::newRow("the record out of view") << 30 << 10;
    QTest::newRow("out and back") << 0 << 10;
    QTest::newRow("the window made smaller") << -1 << 1;
    QTest::newRow("the window made smaller than the record's row") << -1 << 10;
}

// An editor open while the rows scroll never shows or edits another record.
void TestDBGrid::editorAcrossScrolling()
{
    QFETCH(int, notches);
    QFETCH(int, row);
    Fixture f(EditModeOptions, true, false, manyRows());
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    f.data.moveToRow(row);
    type("ЩУКИН");
    QVERIFY(g.cellEditor());
    if (notches > 0) {
        wheel(g.viewport(), notches);
    } else if (notches < 0) {
        const int n = g.visibleRowCount();
        f.window.resize(500, 200);
        // The window shrinks to 200 pixels, and the check is retried until the grid shows fewer
        // rows.
        QTRY_VERIFY(g.visibleRowCount() < n);
    } else {
        wheel(g.viewport(), 30);
        wheel(g.viewport(), -30);
    }
    QCOMPARE(f.data.currentRow(), row);
    QCOMPARE(f.data.state(), DataSetState::Edit);
    if (QLineEdit *editor = g.cellEditor()) {
        QCOMPARE(editor->text(), QString("ЩУКИН"));
        // An editor still open must sit over its own record's row.
        QCOMPARE(g.rowAt(editor->geometry().center().y()), row);
    } else {
        QCOMPARE(f.value(row, 0), QString("ЩУКИН"));
    }
    // The record above, the record below and one a screen further down keep their original values.
    // The typed text landed nowhere else.
    for (const int other : {row - 1, row + 1, row + g.visibleRowCount()})
        QCOMPARE(f.value(other, 0), QStringLiteral("Ф%1").arg(other, 6, 10, QChar(u'0')));
    // A difference between screen and data is allowed only while an editor is open over it.
    QCOMPARE(screenDisagrees(f).isEmpty() || g.cellEditor(), true);
    // Enter takes what is typed into an editor still open, Down posts the
    // record with it.
    if (g.cellEditor())
        press(Qt::Key_Return);
    QVERIFY(!g.cellEditor());
    QCOMPARE(QApplication::focusWidget(), f.grid);
    QCOMPARE(f.value(row, 0), QString("ЩУКИН"));
    press(Qt::Key_Down);
    QCOMPARE(f.data.currentRow(), row + 1);
    QCOMPARE(f.value(row, 0), QString("ЩУКИН"));
    QCOMPARE(f.data.state(), DataSetState::Browse);
    QCOMPARE(screenDisagrees(f), QString());
}

void TestDBGrid::recordsInsertedAndRemovedWhileScrolled()
{
    Fixture f(EditModeOptions, true, false, manyRows());
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    MessageRecorder boxes;
    const int n = g.visibleRowCount();
    f.data.moveToRow(50000);
    const int top = g.verticalScrollBar()->value();
    // Moving to record 50000 scrolls it to the bottom row, so the top is 50000 - n + 1.
    QCOMPARE(top, 50000 - n + 1);

    boxes.enqueueAnswer(MessageService::OK);
    press(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.data.rowCount(), ManyRows - 1);
    QCOMPARE(f.data.currentRow(), 50000);
    // Deleting record 50000 moves record 50001 up into its place, and the scroll position stays.
    QCOMPARE(f.value(50000, 0), QString("Ф050001"));
    QCOMPARE(g.verticalScrollBar()->value(), top);
    QCOMPARE(screenDisagrees(f), QString());

    press(Qt::Key_Insert);
    QCOMPARE(f.data.currentRow(), 50000);
    QCOMPARE(f.value(50000, 0), QString());
    QCOMPARE(g.indicator()->mark(50000), Mark::Insert);
    QCOMPARE(screenDisagrees(f), QString());
    type("НОВЫЙ");
    // Up posts the new record and moves to 49999.
    press(Qt::Key_Up);
    QCOMPARE(f.value(50000, 0), QString("НОВЫЙ"));
    QCOMPARE(f.data.currentRow(), 49999);
    QCOMPARE(screenDisagrees(f), QString());

    // At the end: the last record goes, then Down appends one.
    press(Qt::Key_End, Qt::ControlModifier);
    boxes.enqueueAnswer(MessageService::OK);
    press(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.data.rowCount(), ManyRows - 1);
    QCOMPARE(f.data.currentRow(), ManyRows - 2);
    QCOMPARE(screenDisagrees(f), QString());
    // Down on the last record appends a new one at index ManyRows - 1, scrolled fully into view.
    press(Qt::Key_Down);
    QCOMPARE(f.data.state(), DataSetState::Insert);
    QCOMPARE(f.data.currentRow(), ManyRows - 1);
    const int y = g.rowViewportPosition(ManyRows - 1);
    QVERIFY(y >= 0 && y + g.verticalHeader()->defaultSectionSize() <= g.viewport()->height());
    QCOMPARE(screenDisagrees(f), QString());
}

void TestDBGrid::resizingKeepsTheWindowTheScreens()
{
    Fixture f(ViewModeOptions, false, false, manyRows());
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    const int n = g.visibleRowCount();
    f.window.resize(500, 600);
    QTRY_VERIFY(g.visibleRowCount() > n);
    QCOMPARE(screenDisagrees(f), QString());
    // The vertical scroll bar's page step equals the number of rows shown.
    QCOMPARE(g.verticalScrollBar()->pageStep(), g.visibleRowCount());
    // Smaller, the view keeps its first row.
    const int top = g.verticalScrollBar()->value();
    f.window.resize(500, 250);
    QTRY_VERIFY(g.visibleRowCount() < n);
    QCOMPARE(g.verticalScrollBar()->value(), top);
    QCOMPARE(screenDisagrees(f), QString());
    // At the end and made taller: the last row stays on the bottom edge.
    press(Qt::Key_End, Qt::ControlModifier);
    f.window.resize(500, 400);
    QTRY_VERIFY(g.visibleRowCount() > n);
    // Made taller at the end, the view keeps the last record flush with the bottom edge instead of
    // leaving space below it.
    QCOMPARE(g.verticalScrollBar()->value(), ManyRows - g.visibleRowCount());
    QCOMPARE(g.rowViewportPosition(ManyRows - 1) + g.verticalHeader()->defaultSectionSize(), g.viewport()->height());
    QCOMPARE(screenDisagrees(f), QString());
    // A search down to a few records: the window shrinks with them.
    f.data.setFilter("Nsa_tele = '7*'");
    f.data.setFiltered(true);
    QVERIFY(f.data.rowCount() < ManyRows);
    QCOMPARE(screenDisagrees(f), QString());
}

// Rows selected together keep their highlight on their records as the rows
// scroll, while they stay on screen.
void TestDBGrid::multiSelectionScrollsWithItsRecords()
{
    // This is row select with multi-select and without editing, so record 0 starts highlighted as
    // the current row.
    Fixture f(dgTitles | dgIndicator | dgRowSelect | dgMultiSelect, false, false, manyRows());
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    const int h = g.verticalHeader()->defaultSectionSize();
    const auto rowY = [&](int row) { return g.rowViewportPosition(row) + h / 2; };
    const auto highlighted = [&] {
        QList<int> rows;
        for (int row = std::max(g.topRow(), 0); row <= g.rowAt(g.viewport()->height() - 1); ++row)
            if (g.selectionModel()->isSelected(g.indexAt(QPoint(5, rowY(row)))))
                rows.append(row);
        return rows;
    };
    // Rows 2 and 5 are added to the highlight next to the current row 0.
    for (const int row : {2, 5})
        g.selectionModel()->select(g.indexAt(QPoint(5, rowY(row))),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(highlighted(), (QList<int>{0, 2, 5}));
    // Scrolling to 1 pushes row 0 out of view, and scrolling to 3 pushes row 2 out. The highlights
    // that remain stay on their records.
    g.verticalScrollBar()->setValue(1);
    QCOMPARE(highlighted(), (QList<int>{2, 5}));
    g.verticalScrollBar()->setValue(3);
    QCOMPARE(highlighted(), (QList<int>{5}));
}

// Columns that would fit beside the rows without the vertical scroll bar,
// and don't with it, still scroll into view to their last pixel.
void TestDBGrid::columnsReachPastTheScrollBar()
{
    Fixture f(ViewModeOptions, false, false, manyRows());
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    QTRY_VERIFY(g.verticalScrollBar()->isVisible());
    const int others = g.columnWidth(1) + g.columnWidth(2);
    // The columns are made one half scroll bar wider than the viewport. They would fit if there
    // were no vertical scroll bar, but not beside it.
    const int length = g.viewport()->width() + g.verticalScrollBar()->width() / 2;
    g.setColumnWidth(0, length - others);
    QTRY_VERIFY(g.horizontalScrollBar()->isVisible());
    QCOMPARE(g.horizontalHeader()->length(), length);
    // The horizontal scroll bar counts pixels, so its range reaches the last column's last pixel.
    QCOMPARE(g.horizontalScrollBar()->maximum(), length - g.viewport()->width());
    QCOMPARE(g.horizontalScrollBar()->pageStep(), g.viewport()->width());
}

void TestDBGrid::emptyDataSet()
{
    Fixture f(ViewModeOptions, false, false, {});
    QVERIFY(f.ready());
    DBGrid &g = *f.grid;
    for (const Qt::Key key : {Qt::Key_PageDown, Qt::Key_End, Qt::Key_Down, Qt::Key_Home, Qt::Key_PageUp})
        press(key, key == Qt::Key_End ? Qt::ControlModifier : Qt::NoModifier);
    wheel(g.viewport(), 3);
    QCOMPARE(g.topRow(), -1);
    QCOMPARE(g.model()->rowCount(), 0);
    QCOMPARE(g.verticalScrollBar()->maximum(), 0);
    QVERIFY(!g.currentIndex().isValid());
    // On an empty data set, asking to centre row 0 leaves no row placed, so its position stays -1.
    g.showRowInMiddle(0);
    QCOMPARE(g.rowViewportPosition(0), -1);
}

QTEST_MAIN(TestDBGrid)
#include "tst_db_grid.moc"
