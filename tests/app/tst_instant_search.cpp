// Instant search on the real main window: each key release in a search field
// locates the first record of the search result that begins with the field's
// text; a field left empty searches at once.
#include "AppTestMain.h"
#include "WindowFixture.h"

#include "engine/DataSet.h"
#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QLabel>
#include <QTest>

namespace {

// The status line text whenever no search result count is shown.
const QString helpLine = QStringLiteral("Нажмите F1 для вызова справки");

QList<DirectoryRecord> directory()
{
    // The expected row numbers below are places in this list: 0 СИДОРОВ, 1 ПЕТРОВ, 3 ПЕТРЕНКО, 4
    // the lower-case surname, 7 to 9 the values with '*'.
    return {
        {"СИДОРОВ", "С.С.", "ЛЕНИНА", "1", "2", "1234567", "ПЕНСИОНЕР"},
        {"ПЕТРОВ", "П.П.", "МИРА", "3", "4", "7654321", ""},
        {"ИВАНОВ", "И.И.", "МИРА", "5", "6", "2223344", ""},
        {"ПЕТРЕНКО", "А.Б.", "ЛЕНИНА", "7", "8", "1112233", ""},
        {"иванидзе", "Г.Г.", "МИРА", "9", "10", "5556677", ""},
        {"ИВАНИДЗЕВ", "Г.Г.", "МИРА", "9", "10", "5556677", ""},
        {"О'БРАЙЕН", "Д.", "МИРА", "11", "12", "9998877", ""},
        {"А*Б", "", "", "", "", "", ""},
        {"АБВ", "", "", "", "", "", ""},
        {"АБ*", "", "", "", "", "", "ПЕНСИОНЕР"},
    };
}

// The first row shown whole: at the end of the records the grid aligns the
// last row with its bottom edge, and the row above the first may show in part.
int firstWholeRow(const platform::DBGrid *grid)
{
    const int top = grid->rowAt(0);
    // A top row whose position is negative is only partly visible, so the next row counts as the
    // first one.
    return grid->rowViewportPosition(top) < 0 ? top + 1 : top;
}

void instantSearchOn(TZvonbukForm &w)
{
    // setChecked() sets the option directly, unlike menuItemToggles(), which goes through
    // trigger().
    action(w, "mmOptions_InstantSearch")->setChecked(true);
}

} // namespace

class TestInstantSearch : public QObject {
    Q_OBJECT

private slots:
    void optionOffLocatesNothing();
    void typingLocatesTheFirstMatch_data();
    void typingLocatesTheFirstMatch();
    void locatesOnlyInTheSearchResult();
    void upAndDownReleasesStayAndShiftReturns();
    void emptiedFieldSearches();
    void releaseCountsInTheFocusedField();
    void locatedRecordStandsInTheMiddleRow();
    void pendingEditEndsFirst();
    void menuItemToggles();
    void closedDataSet();
    void fieldMissingFromTheDataFile();
};

void TestInstantSearch::optionOffLocatesNothing()
{
    WindowFixture f(directory());
    TZvonbukForm &w = f.window();
    // The option starts unchecked, so typing neither moves the current row nor searches when the
    // field is emptied.
    QVERIFY(!action(w, "mmOptions_InstantSearch")->isChecked());

    WindowFixture::type(QStringLiteral("ПЕТ"));
    QCOMPARE(f.currentRow(), 0);
    for (int i = 0; i < 3; ++i)
        WindowFixture::key(Qt::Key_Backspace);
    QCOMPARE(::field(w, 0)->text(), QString());
    QVERIFY(!dataSet(w).filtered());
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
}

void TestInstantSearch::typingLocatesTheFirstMatch_data()
{
    QTest::addColumn<int>("field");      // tab order of the field typed into
    QTest::addColumn<QString>("typed");  // one key per character
    QTest::addColumn<QList<int>>("rows"); // current row after each release

    // П, ПЕ, ПЕТ and ПЕТР all find ПЕТРОВ at row 1 first; ПЕТРЕ first matches ПЕТРЕНКО at row 3.
    QTest::newRow("letter by letter") << 0 << QStringLiteral("ПЕТРЕ") << QList<int>{1, 1, 1, 1, 3};
    QTest::newRow("typed in lower case") << 0 << QStringLiteral("петре") << QList<int>{1, 1, 1, 1, 3};
    // After ПЕТР, the letter Я matches nothing and the current row stays at 1.
    QTest::newRow("no match keeps the last one") << 0 << QStringLiteral("ПЕТРЯ") << QList<int>{1, 1, 1, 1, 1};
    // '*' is matched literally: А finds row 7 (А*Б) first, and А* still finds row 7.
    QTest::newRow("asterisk is a character") << 0 << QStringLiteral("А*") << QList<int>{7, 7};
    // А gives 7, АБ gives 8 (АБВ), and АБ* gives 9 (АБ*).
    QTest::newRow("asterisk at the end") << 0 << QStringLiteral("АБ*") << QList<int>{7, 8, 9};
    QTest::newRow("apostrophe") << 0 << QStringLiteral("О'Б") << QList<int>{6, 6, 6};
    // ИВАН finds ИВАНОВ at row 2; ИВАНИ skips the lower-case row 4 and lands on ИВАНИДЗЕВ at row
    // 5.
    QTest::newRow("lower-case value never located") << 0 << QStringLiteral("ИВАНИ") << QList<int>{2, 2, 2, 2, 5};
    QTest::newRow("other field") << 6 << QStringLiteral("ПЕН") << QList<int>{0, 0, 0};
    // In the flat field "1" and "10" both find row 4, the first flat beginning with 1.
    QTest::newRow("flat") << 4 << QStringLiteral("10") << QList<int>{4, 4};
}

void TestInstantSearch::typingLocatesTheFirstMatch()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QList<int>, rows);
    WindowFixture f(directory());
    TZvonbukForm &w = f.window();
    instantSearchOn(w);
    ::field(w, field)->setFocus(Qt::TabFocusReason);
    // Starting at the last row makes every expected row the result of a locate, not a row left
    // unchanged.
    dataSet(w).last();

    for (qsizetype i = 0; i < typed.size(); ++i) {
        WindowFixture::type(typed.mid(i, 1));
        QVERIFY2(f.currentRow() == rows.at(i), qPrintable(QStringLiteral("after %1: row %2").arg(typed.left(i + 1)).arg(f.currentRow())));
    }
    // The filter, the records shown and the status line stay.
    QVERIFY(!dataSet(w).filtered());
    // Locating changes neither the filter nor the 10 rows shown.
    QCOMPARE(dataSet(w).rowCount(), 10);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
    QCOMPARE(f.messages().count(), 0);
}

void TestInstantSearch::locatesOnlyInTheSearchResult()
{
    WindowFixture f(directory());
    TZvonbukForm &w = f.window();
    ::field(w, 2)->setText(QStringLiteral("ЛЕНИНА"));
    QTest::mouseClick(part<platform::ClickLabel>(w, "Label1"), Qt::LeftButton);
    QCOMPARE(f.column("Nsa_famili"), (QStringList{"СИДОРОВ", "ПЕТРЕНКО"}));
    instantSearchOn(w);

    WindowFixture::type(QStringLiteral("П"));
    QCOMPARE(f.current("Nsa_famili"), QStringLiteral("ПЕТРЕНКО"));
    // ПЕТРО matches ПЕТРОВ only outside the result, so the current row stays on ПЕТРЕНКО.
    WindowFixture::type(QStringLiteral("ЕТРО"));
    QCOMPARE(f.current("Nsa_famili"), QStringLiteral("ПЕТРЕНКО"));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));
}

void TestInstantSearch::upAndDownReleasesStayAndShiftReturns()
{
    WindowFixture f(directory());
    TZvonbukForm &w = f.window();
    instantSearchOn(w);
    WindowFixture::type(QStringLiteral("ПЕТ"));
    QCOMPARE(f.currentRow(), 1);

    // The arrows move the current row, and their own releases do not locate again.
    WindowFixture::key(Qt::Key_Down);
    WindowFixture::key(Qt::Key_Down);
    QCOMPARE(f.currentRow(), 3);
    WindowFixture::key(Qt::Key_Up);
    QCOMPARE(f.currentRow(), 2);

    // The release of any key other than Up and Down locates the field's text again, going back to
    // row 1.
    WindowFixture::key(Qt::Key_Shift);
    QCOMPARE(f.currentRow(), 1);

    // Ctrl+Down moves; Ctrl coming up after Down returns to the first match.
    WindowFixture::press(Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(f.currentRow(), 2);
    WindowFixture::release(Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(f.currentRow(), 1);

    // Any other key comes up the same way, Left inside the text too.
    WindowFixture::key(Qt::Key_Down);
    // Home changes nothing in the text, yet its release still returns to the first match.
    WindowFixture::key(Qt::Key_Home);
    QCOMPARE(f.currentRow(), 1);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
}

void TestInstantSearch::emptiedFieldSearches()
{
    WindowFixture f(directory());
    TZvonbukForm &w = f.window();
    ::field(w, 0)->setText(QStringLiteral("ИВАН"));
    QTest::mouseClick(part<platform::ClickLabel>(w, "Label1"), Qt::LeftButton);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));
    instantSearchOn(w);
    ::field(w, 0)->setCursorPosition(4);

    for (int i = 0; i < 3; ++i)
        WindowFixture::key(Qt::Key_Backspace);
    QCOMPARE(::field(w, 0)->text(), QStringLiteral("И"));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));

    dataSet(w).next();
    // The fourth Backspace empties the field: the filter is cleared, all 10 rows come back, and
    // row 0 becomes current.
    WindowFixture::key(Qt::Key_Backspace);
    QCOMPARE(QString::fromStdString(dataSet(w).filter()), QString());
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 10 записей"));
    QCOMPARE(f.currentRow(), 0);

    // A key that changes nothing in an empty field searches as well.
    part<QLabel>(w, "Label2")->clear();
    WindowFixture::key(Qt::Key_End);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 10 записей"));
}

void TestInstantSearch::releaseCountsInTheFocusedField()
{
    WindowFixture f(directory());
    TZvonbukForm &w = f.window();
    instantSearchOn(w);
    ::field(w, 0)->setText(QStringLiteral("ИВ")); // unchanged by the user: leaving it searches not

    // Enter moves the focus at its press; it comes up in the empty next field,
    // which searches. Sent to the field it went down in, the release still
    // reaches the focused one.
    QTest::keyClick(::field(w, 0), Qt::Key_Return);
    QCOMPARE(f.focus(), ::field(w, 1));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));
    // The search uses field 0's ИВ and gives two rows.
    QCOMPARE(f.column("Nsa_famili"), (QStringList{"ИВАНОВ", "ИВАНИДЗЕВ"}));
    QCOMPARE(f.currentRow(), 0);

    // Backspace in an empty field comes up in the previous one, which locates
    // by its own text and doesn't search.
    dataSet(w).next();
    part<QLabel>(w, "Label2")->clear();
    WindowFixture::key(Qt::Key_Backspace);
    QCOMPARE(f.focus(), ::field(w, 0));
    QCOMPARE(f.currentRow(), 0);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QString());
}

void TestInstantSearch::locatedRecordStandsInTheMiddleRow()
{
    QList<DirectoryRecord> records;
    // Surnames Ф000 to Ф299, padded to three digits, so each typed value matches exactly one row.
    for (int i = 0; i < 300; ++i)
        records.append({QStringLiteral("Ф%1").arg(i, 3, 10, QChar(u'0')), "", "", "", "", "", ""});
    WindowFixture f(records);
    TZvonbukForm &w = f.window();
    instantSearchOn(w);
    const int n = part<platform::DBGrid>(w, "DBGrid1")->visibleRowCount();
    QVERIFY(n > 3);

    struct Case {
        const char *typed;
        int row;
        int top;
    };
    // The located row stands in the middle, e.g. with n = 11 the top is 150 - 5 = 145. Near the
    // ends the top stops at 0 or at 300 - n, e.g. 289.
    const Case cases[] = {
        {"Ф150", 150, 150 - (n - 1) / 2},
        {"Ф002", 2, 0},
        {"Ф299", 299, 300 - n},
        {"Ф100", 100, 100 - (n - 1) / 2},
    };
    for (const Case &c : cases) {
        ::field(w, 0)->clear();
        WindowFixture::type(QString::fromUtf8(c.typed));
        QCOMPARE(f.currentRow(), c.row);
        QCOMPARE(firstWholeRow(part<platform::DBGrid>(w, "DBGrid1")), c.top);
    }
}

void TestInstantSearch::pendingEditEndsFirst()
{
    WindowFixture f(directory());
    TZvonbukForm &w = f.window();
    engine::DataSet &table = dataSet(w);
    instantSearchOn(w);

    // The edit of row 0 is still pending when typing starts; the search posts it first, then
    // locates ПЕТРОВ at row 1.
    table.setFieldText(table.findField("Nsa_famili"), "СИДОРОВА");
    WindowFixture::type(QStringLiteral("П"));
    QCOMPARE(table.state(), engine::DataSetState::Browse);
    QVERIFY(table.changedSinceOpen());
    QCOMPARE(f.column("Nsa_famili").first(), QStringLiteral("СИДОРОВА"));
    QCOMPARE(f.currentRow(), 1);

    // The insert adds an eleventh row; the Shift release ends the insert, the blank row is gone,
    // and the current record is ПЕТРОВ again.
    table.insert();
    QCOMPARE(table.rowCount(), 11);
    WindowFixture::key(Qt::Key_Shift);
    QCOMPARE(table.state(), engine::DataSetState::Browse);
    QCOMPARE(table.rowCount(), 10);
    QCOMPARE(f.current("Nsa_famili"), QStringLiteral("ПЕТРОВ"));
}

void TestInstantSearch::menuItemToggles()
{
    WindowFixture f(directory());
    TZvonbukForm &w = f.window();
    // Toggling the option through the menu keeps the current row and adds no filter.
    dataSet(w).next();

    action(w, "mmOptions_InstantSearch")->trigger();
    QVERIFY(action(w, "mmOptions_InstantSearch")->isChecked());
    QCOMPARE(f.currentRow(), 1);
    action(w, "mmOptions_InstantSearch")->trigger();
    QVERIFY(!action(w, "mmOptions_InstantSearch")->isChecked());
    QCOMPARE(f.currentRow(), 1);
    QVERIFY(!dataSet(w).filtered());
}

void TestInstantSearch::closedDataSet()
{
    WindowFixture f(directory(), WindowFixture::Table::Closed);
    TZvonbukForm &w = f.window();

    // With the option off, typing into a closed data set raises no message.
    WindowFixture::type(QStringLiteral("А"));
    QCOMPARE(f.messages().count(), 0);

    instantSearchOn(w);
    WindowFixture::type(QStringLiteral("Б"));
    // With the option on, the locate fails with one error box under the program's title.
    QCOMPARE(f.messages().count(), 1);
    QCOMPARE(f.messages().last().text, QStringLiteral("Table1: Cannot perform this operation on a closed dataset."));
    QCOMPARE(f.messages().last().caption, QStringLiteral("Звонбук"));
    QCOMPARE(f.messages().last().icon, platform::MsgIcon::Error);

    // Up and Down releases do not locate, so no further box appears; the Shift release does locate
    // and adds the second box.
    WindowFixture::key(Qt::Key_Up);
    WindowFixture::key(Qt::Key_Down);
    QCOMPARE(f.messages().count(), 1);
    WindowFixture::key(Qt::Key_Shift);
    QCOMPARE(f.messages().count(), 2);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
}

void TestInstantSearch::fieldMissingFromTheDataFile()
{
    QStringList fields = WindowFixture::allFields();
    // The data file lacks the field behind search field 6, so every locate from that field fails.
    fields.removeAll(QStringLiteral("Nsa_prim"));
    WindowFixture f(directory(), WindowFixture::Table::Open, fields);
    TZvonbukForm &w = f.window();
    instantSearchOn(w);
    ::field(w, 6)->setFocus(Qt::TabFocusReason);

    WindowFixture::type(QStringLiteral("А"));
    QCOMPARE(f.messages().count(), 1);
    QCOMPARE(f.messages().last().text, QStringLiteral("Table1: Field 'Nsa_Prim' not found."));

    // The locate fails before the search: an emptied field doesn't search.
    WindowFixture::key(Qt::Key_Backspace);
    QCOMPARE(f.messages().count(), 2);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
    QVERIFY(!dataSet(w).filtered());
}

ABONIX_APP_TEST_MAIN(TestInstantSearch)
#include "tst_instant_search.moc"
