// The search on the real main window: the filter it builds from the search
// fields, the records it leaves, the found-records line, when leaving a field
// searches, and its failures.
#include "AppTestMain.h"
#include "WindowFixture.h"

#include "engine/DataSet.h"
#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

// The text Label2 holds before any search has shown a result; the tests compare against it to show
// that no search ran, or that a failed one left the line as it was.
const QString helpLine = QStringLiteral("Нажмите F1 для вызова справки");

// Two surnames begin with "ИВ" and two streets are "МИРА", so "ИВ" alone finds 2 records and "ИВ"
// with a street or initials narrows that to 1.
QList<DirectoryRecord> threeRecords()
{
    return {
        {"ИВАНОВ", "И.И.", "ЛЕНИНА", "1", "2", "1234567", ""},
        {"ПЕТРОВ", "П.П.", "МИРА", "3", "4", "7654321", "ЗАМЕТКА"},
        {"ИВАНЕНКО", "А.Б.", "МИРА", "12", "5", "2223344", ""},
    };
}

// The click searches with the current texts even when no field is marked as changed (see
// clickOnLabel1SearchesAndKeepsFlags), so tests that set texts directly use it to start the
// search.
void clickLabel1(TZvonbukForm &w)
{
    QTest::mouseClick(part<platform::ClickLabel>(w, "Label1"), Qt::LeftButton);
}

// The seven fields in tab order: surname, initials, street, house, flat, phone, note.
// QStringList::value gives an empty string past the end, so a shorter list empties the remaining
// fields.
void setFieldTexts(TZvonbukForm &w, const QStringList &texts)
{
    for (int i = 0; i < 7; ++i)
        ::field(w, i)->setText(texts.value(i));
}

// The filter is read back from the window's data set, so the check shows the expression the search
// actually handed to it.
QString filterOf(const TZvonbukForm &w)
{
    return QString::fromStdString(dataSet(w).filter());
}

// The surname of every record of a data file, read back by a data set of its own.
QStringList surnamesIn(const QString &path)
{
    // A second data set reads the file from disk, so the result shows what was written, not the
    // rows the window holds in memory.
    engine::DataSet data("Check");
    data.setFileName(path.toStdString());
    data.open();
    // The column index is looked up once and used for every row below.
    const int field = data.fieldIndex("Nsa_famili");
    QStringList result;
    for (int row = 0; row < data.rowCount(); ++row)
        result << QString::fromStdString(std::string(data.text(row, field)));
    return result;
}

} // namespace

// Each test builds its own WindowFixture, so no window, data file or search state carries from one
// test to the next.
class TestSearch : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs each slot once for every row that its _data function adds.
    void filterExpression_data();
    void filterExpression();
    void searchResult_data();
    void searchResult();
    void foundRecordsLine_data();
    void foundRecordsLine();

    void leavingAChangedFieldSearches();
    void leavingAnUnchangedFieldDoesNotSearch();
    void changedAndChangedBackSearches();
    void clickOnLabel1SearchesAndKeepsFlags();
    void clickElsewhereInTheWindowLeavesTheField();
    void anotherWindowDoesNotLeaveTheField();
    void openingTheMenuDoesNotLeaveTheField();
    void pendingEditEndsFirst();
    void searchShowsOnlyWhatPassesAfterAnEditInTheGrid_data();
    void searchShowsOnlyWhatPassesAfterAnEditInTheGrid();

    // The two failure cases: a search on a data set that is not open, and an expression naming a
    // field the data file lacks.
    void closedDataSet();
    void fieldMissingFromTheDataFile();

    // Checks that the search fields upper-case input, which matters because the match is
    // case-sensitive (see "lower case never found").
    void typedAndPastedLettersBecomeUpperCase();
};

void TestSearch::filterExpression_data()
{
    QTest::addColumn<QStringList>("texts"); // by tab order: surname ... note
    QTest::addColumn<QString>("expression");

    // With every field empty the expression is empty, yet filterExpression still expects the data
    // set to be marked filtered.
    QTest::newRow("all empty") << QStringList{} << "";
    // Each non-empty field adds "Name = 'text*'", so the typed text matches as a prefix; empty
    // fields add nothing.
    QTest::newRow("surname only") << QStringList{"ИВ"} << "Nsa_famili = 'ИВ*'";
    QTest::newRow("note only") << QStringList{"", "", "", "", "", "", "ЗАМ"} << "Nsa_prim = 'ЗАМ*'";
    // The fourth field ("12") maps to Nsa_home and the fifth ("5") to Nsa_room, yet the Nsa_room
    // clause comes before Nsa_home in the expression.
    QTest::newRow("flat before house")
        << QStringList{"ИВ", "", "", "12", "5"} << "Nsa_famili = 'ИВ*' And Nsa_room = '5*' And Nsa_home = '12*'";
    // Clauses are joined by " And " in the order the expression is built, so all seven fields give
    // seven clauses.
    QTest::newRow("all seven")
        << QStringList{"А", "Б", "В", "1", "2", "3", "Г"}
        << "Nsa_famili = 'А*' And Nsa_initsi = 'Б*' And Nsa_street = 'В*' And Nsa_room = '2*' And "
           "Nsa_home = '1*' And Nsa_tele = '3*' And Nsa_prim = 'Г*'";
    // A quote inside the text is doubled so it stays within the quoted value: О'Б becomes 'О''Б*'.
    QTest::newRow("apostrophe doubled") << QStringList{"О'Б"} << "Nsa_famili = 'О''Б*'";
    // Two quotes become four, then the value is quoted and the asterisk added: '' turns into
    // '''''*'.
    QTest::newRow("only apostrophes") << QStringList{"", "''"} << "Nsa_initsi = '''''*'";
    // Leading and trailing blanks are not trimmed; a field of two blanks still adds a clause.
    QTest::newRow("blanks kept") << QStringList{"", "", "  "} << "Nsa_street = '  *'";
    // A typed asterisk is kept as it is, and the search adds its own after it.
    QTest::newRow("typed asterisk") << QStringList{"А*"} << "Nsa_famili = 'А**'";
}

void TestSearch::filterExpression()
{
    QFETCH(QStringList, texts);
    QFETCH(QString, expression);
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    // The fixture opens the data set unfiltered, so the check below shows that the click set the
    // filter.
    QVERIFY(!dataSet(w).filtered());

    setFieldTexts(w, texts);
    clickLabel1(w);

    QCOMPARE(filterOf(w), expression);
    QVERIFY(dataSet(w).filtered());
    // Any message box would mean that the expression was refused.
    QCOMPARE(f.messages().count(), 0);
}

void TestSearch::searchResult_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("surnames");

    // An empty search leaves every record, in the order they were written to the file.
    QTest::newRow("all empty") << QStringList{}
                               << QStringList{"ИВАНОВ", "петров", "О'БРАЙЕН", "А*Б", "АБВ", "  ПРОБЕЛ", "ИВАНЕНКО"};
    QTest::newRow("prefix") << QStringList{"ИВАН"} << QStringList{"ИВАНОВ", "ИВАНЕНКО"};
    QTest::newRow("whole value") << QStringList{"ИВАНОВ"} << QStringList{"ИВАНОВ"};
    // A prefix match can't be longer than the value itself.
    QTest::newRow("longer than the value") << QStringList{"ИВАНОВА"} << QStringList{};
    // The record is stored as "петров" in lower case; the match is case-sensitive, so "ПЕТ" does
    // not find it.
    QTest::newRow("lower case never found") << QStringList{"ПЕТ"} << QStringList{};
    QTest::newRow("apostrophe") << QStringList{"О'Б"} << QStringList{"О'БРАЙЕН"};
    // "А*" finds "А*Б" but not "АБВ": the typed asterisk matches only an asterisk, not any text.
    QTest::newRow("asterisk is a character") << QStringList{"А*"} << QStringList{"А*Б"};
    // Leading blanks are part of the value, so "  " matches only "  ПРОБЕЛ".
    QTest::newRow("blanks") << QStringList{"  "} << QStringList{"  ПРОБЕЛ"};
    // ИВАНОВ passes the surname clause but lives on ЛЕНИНА, so only ИВАНЕНКО passes both clauses.
    QTest::newRow("every field must match") << QStringList{"ИВ", "", "МИРА"} << QStringList{"ИВАНЕНКО"};
    // ИВАНЕНКО's house "12" passes "1*", but its flat "5" fails "2*", so only ИВАНОВ (house 1,
    // flat 2) is left.
    QTest::newRow("house and flat") << QStringList{"", "", "", "1", "2"} << QStringList{"ИВАНОВ"};
}

void TestSearch::searchResult()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, surnames);
    WindowFixture f({
        {"ИВАНОВ", "И.И.", "ЛЕНИНА", "1", "2", "1234567", ""},
        {"петров", "П.П.", "МИРА", "3", "4", "7654321", ""},
        {"О'БРАЙЕН", "Д.", "МИРА", "5", "6", "1111111", ""},
        {"А*Б", "", "", "", "", "", ""},
        {"АБВ", "", "", "", "", "", ""},
        {"  ПРОБЕЛ", "", "", "", "", "", ""},
        {"ИВАНЕНКО", "А.Б.", "МИРА", "12", "5", "2223344", ""},
    });
    TZvonbukForm &w = f.window();
    setFieldTexts(w, texts);
    clickLabel1(w);

    QCOMPARE(f.column("Nsa_famili"), surnames);
    // A search makes the first passing record current; with none left there is no current row
    // (-1).
    QCOMPARE(f.currentRow(), surnames.isEmpty() ? -1 : 0);
    QCOMPARE(f.messages().count(), 0);
}

void TestSearch::foundRecordsLine_data()
{
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("line");

    // The line agrees with the count: 1, 21 and 101 take "Найдена … запись"; 2 and 22 take
    // "записи"; 0, 5, 11–14, 111 and 112 take "записей".
    QTest::newRow("0") << 0 << "Найдено 0 записей";
    QTest::newRow("1") << 1 << "Найдена 1 запись";
    QTest::newRow("2") << 2 << "Найдено 2 записи";
    QTest::newRow("5") << 5 << "Найдено 5 записей";
    QTest::newRow("11") << 11 << "Найдено 11 записей";
    QTest::newRow("12") << 12 << "Найдено 12 записей";
    QTest::newRow("14") << 14 << "Найдено 14 записей";
    QTest::newRow("21") << 21 << "Найдена 21 запись";
    QTest::newRow("22") << 22 << "Найдено 22 записи";
    QTest::newRow("101") << 101 << "Найдена 101 запись";
    QTest::newRow("111") << 111 << "Найдено 111 записей";
    QTest::newRow("112") << 112 << "Найдено 112 записей";
}

void TestSearch::foundRecordsLine()
{
    QFETCH(int, found);
    QFETCH(QString, line);
    // A group of n records whose surnames begin with "П" and n in three digits.
    QList<DirectoryRecord> records;
    // Group n holds n surnames "П" + n padded to three digits + "-" + i; n = 21 gives "П021-0" to
    // "П021-20". Thanks to the padding, a prefix such as "П011" can't also match "П111-…".
    for (const int n : {1, 2, 5, 11, 12, 14, 21, 22, 101, 111, 112}) {
        for (int i = 0; i < n; ++i)
            records.append({QStringLiteral("П%1-%2").arg(n, 3, 10, QChar(u'0')).arg(i), "", "", "", "", "", ""});
    }
    WindowFixture f(records);
    TZvonbukForm &w = f.window();
    // Before any search the line shows the help text.
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);

    ::field(w, 0)->setText(QStringLiteral("П%1").arg(found, 3, 10, QChar(u'0')));
    clickLabel1(w);

    QCOMPARE(part<QLabel>(w, "Label2")->text(), line);
    // For found = 0 the prefix "П000" matches no group, so the row count and the line both show 0.
    QCOMPARE(dataSet(w).rowCount(), found);
}

void TestSearch::leavingAChangedFieldSearches()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    // The fixture starts with the focus in the surname field.
    QCOMPARE(f.focus(), ::field(w, 0));

    // Typed in lower case, the text is stored upper-cased, which is why the filter below reads
    // 'ИВ*'.
    WindowFixture::type(QStringLiteral("ив"));
    QVERIFY(::field(w, 0)->isModified());
    // Typing alone does not search; only leaving the field or clicking Label1 does.
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
    WindowFixture::key(Qt::Key_Tab);

    QCOMPARE(f.focus(), ::field(w, 1));
    QCOMPARE(filterOf(w), QStringLiteral("Nsa_famili = 'ИВ*'"));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));
    QCOMPARE(f.column("Nsa_famili"), (QStringList{"ИВАНОВ", "ИВАНЕНКО"}));
    // Leaving the field both searched and cleared its modified flag, so leaving it again would not
    // search.
    QVERIFY(!::field(w, 0)->isModified());

    // Enter leaves the field as well, searching before the next key.
    WindowFixture::type(QStringLiteral("а"));
    WindowFixture::key(Qt::Key_Return);
    QCOMPARE(f.focus(), ::field(w, 2));
    // The initials "А" are added to the surname "ИВ": of ИВАНОВ (И.И.) and ИВАНЕНКО (А.Б.), only
    // ИВАНЕНКО passes.
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдена 1 запись"));
    QVERIFY(!::field(w, 1)->isModified());
}

void TestSearch::leavingAnUnchangedFieldDoesNotSearch()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    // Moving to row 1 makes any search visible, because a search makes row 0 current again.
    dataSet(w).next();

    // Seven Tabs go once round the ring of fields back to the surname field; Return then moves to
    // the initials field, and no field was changed on the way.
    for (int i = 0; i < 7; ++i)
        WindowFixture::key(Qt::Key_Tab);
    WindowFixture::key(Qt::Key_Return);
    QCOMPARE(f.focus(), ::field(w, 1));
    // The record is still row 1, so no search ran.
    QCOMPARE(f.currentRow(), 1);
    // Leaving the unchanged initials field by clicking in the grid does not search either.
    QTest::mouseClick(part<platform::DBGrid>(w, "DBGrid1")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(f.focus(), part<platform::DBGrid>(w, "DBGrid1"));

    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
    QVERIFY(!dataSet(w).filtered());
}

void TestSearch::changedAndChangedBackSearches()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    WindowFixture::type(QStringLiteral("Я"));
    // Typing then Backspace leaves the text as it was, but the field stays marked as changed.
    WindowFixture::key(Qt::Key_Backspace);
    QCOMPARE(::field(w, 0)->text(), QString());
    dataSet(w).next();
    QCOMPARE(f.currentRow(), 1);

    WindowFixture::key(Qt::Key_Tab);

    // The search ran on the modified flag, not on a change of text: the filter is empty but set,
    // all 3 records are shown and row 0 is current again.
    QCOMPARE(filterOf(w), QString());
    QVERIFY(dataSet(w).filtered());
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 3 записи"));
    QCOMPARE(f.currentRow(), 0);
}

void TestSearch::clickOnLabel1SearchesAndKeepsFlags()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    WindowFixture::type(QStringLiteral("ИВ"));

    clickLabel1(w);

    // Label1 takes no focus, so the field keeps it.
    QCOMPARE(f.focus(), ::field(w, 0));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));
    // The click does not clear the modified flag, so leaving the field afterwards searches again.
    QVERIFY(::field(w, 0)->isModified());

    // The field was changed, so leaving it searches once more.
    dataSet(w).next();
    WindowFixture::key(Qt::Key_Tab);
    QCOMPARE(f.currentRow(), 0);
    QVERIFY(!::field(w, 0)->isModified());

    // With no field changed a click still searches: the first record becomes current.
    dataSet(w).next();
    // The line is cleared so that the check below can only pass if this click wrote it again.
    part<QLabel>(w, "Label2")->setText(QString());
    clickLabel1(w);
    QCOMPARE(f.currentRow(), 0);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));
    // The focus is in the initials field because the Tab above moved it there.
    QCOMPARE(f.focus(), ::field(w, 1));
}

void TestSearch::clickElsewhereInTheWindowLeavesTheField()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    WindowFixture::type(QStringLiteral("ПЕТ"));

    // The grid viewport takes the focus, so the surname field is left; because it was changed, the
    // search runs and "ПЕТ" finds ПЕТРОВ.
    QTest::mouseClick(part<platform::DBGrid>(w, "DBGrid1")->viewport(), Qt::LeftButton, {}, QPoint(5, 5));

    QCOMPARE(f.focus(), part<platform::DBGrid>(w, "DBGrid1"));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдена 1 запись"));
}

void TestSearch::anotherWindowDoesNotLeaveTheField()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    WindowFixture::type(QStringLiteral("ПЕТ"));

    // A second top-level window that can take focus; activating it takes the focus away from the
    // main window without leaving the field in the search's sense.
    QWidget other;
    other.setFocusPolicy(Qt::StrongFocus);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
    QVERIFY(!dataSet(w).filtered());

    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Coming back, the focus returns to the surname field, still marked as changed, so the pending
    // search is kept until the field is really left.
    QCOMPARE(f.focus(), ::field(w, 0));
    QVERIFY(::field(w, 0)->isModified());
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);

    WindowFixture::key(Qt::Key_Tab);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдена 1 запись"));
}

void TestSearch::openingTheMenuDoesNotLeaveTheField()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    WindowFixture::type(QStringLiteral("ПЕТ"));

    // Making the menu's action active on the menu bar opens the mmOptions popup; QTRY_VERIFY waits
    // because the popup is shown asynchronously.
    part<QMenuBar>(w, "MainMenu1")->setActiveAction(part<QMenu>(w, "mmOptions")->menuAction());
    QTRY_VERIFY(part<QMenu>(w, "mmOptions")->isVisible());
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
    part<QMenu>(w, "mmOptions")->close();
    part<QMenuBar>(w, "MainMenu1")->setActiveAction(nullptr);
    // After the menu closes, the focus returns to the field, which may take some event-loop turns.
    QTRY_COMPARE(f.focus(), ::field(w, 0));

    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
    QVERIFY(::field(w, 0)->isModified());
    QCOMPARE(::field(w, 0)->text(), QStringLiteral("ПЕТ"));
    QVERIFY(!::field(w, 0)->hasSelectedText()); // coming back selects nothing
}

void TestSearch::pendingEditEndsFirst()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    engine::DataSet &table = dataSet(w);

    // A changed record is posted; it no longer passes and leaves the grid.
    table.setFieldText(table.findField("Nsa_famili"), "ЯКОВЛЕВ");
    // Changing a field of the current record (ИВАНОВ) puts the data set into Edit state.
    QCOMPARE(table.state(), engine::DataSetState::Edit);
    ::field(w, 0)->setText(QStringLiteral("ИВ"));
    // The search posts the pending edit first and then filters: the state is back to Browse and
    // the change is recorded.
    clickLabel1(w);
    QCOMPARE(table.state(), engine::DataSetState::Browse);
    QVERIFY(table.changedSinceOpen());
    // ЯКОВЛЕВ no longer matches "ИВ", so only ИВАНЕНКО is left.
    QCOMPARE(f.column("Nsa_famili"), QStringList{"ИВАНЕНКО"});
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдена 1 запись"));

    ::field(w, 0)->clear();
    clickLabel1(w);
    // With the filter emptied, the posted record appears in its own place, at the start.
    QCOMPARE(f.column("Nsa_famili"), (QStringList{"ЯКОВЛЕВ", "ПЕТРОВ", "ИВАНЕНКО"}));

    // A new record that holds no change is dropped.
    table.insert();
    // The inserted empty record is counted, making 4 rows.
    QCOMPARE(table.rowCount(), 4);
    clickLabel1(w);
    QCOMPARE(table.state(), engine::DataSetState::Browse);
    // The search dropped the unchanged new record rather than posting it, so 3 rows are left.
    QCOMPARE(table.rowCount(), 3);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 3 записи"));
}

// In edit mode the first record found is changed through the grid so that it
// no longer passes, then the search runs again with the same texts: the
// record is posted, whatever was still being typed into the cell included,
// and the result, the line and the file hold what passes and what was typed.
void TestSearch::searchShowsOnlyWhatPassesAfterAnEditInTheGrid_data()
{
    QTest::addColumn<int>("finishKey"); // 0: the text is still being typed in the cell
    QTest::addColumn<bool>("byLabel1");  // false: Enter in the search field

    // A key that ends the cell edit before the search, or none (0), which leaves the text in the
    // open cell editor.
    QTest::newRow("Enter, then ПОИСК") << int(Qt::Key_Return) << true;
    QTest::newRow("Down, then ПОИСК") << int(Qt::Key_Down) << true;
    QTest::newRow("still typing, then ПОИСК") << 0 << true;
    // Instead of Label1, the search is started by leaving a search field that was changed and then
    // changed back.
    QTest::newRow("cell left, then a changed field left") << 0 << false;
}

void TestSearch::searchShowsOnlyWhatPassesAfterAnEditInTheGrid()
{
    QFETCH(int, finishKey);
    QFETCH(bool, byLabel1);
    // "АА" finds АА00, АА01 and АА02; ББ00 shows that a record which never passed stays in the
    // file.
    WindowFixture f({
        {"АА00", "", "", "", "", "", ""},
        {"ББ00", "", "", "", "", "", ""},
        {"АА01", "", "", "", "", "", ""},
        {"АА02", "", "", "", "", "", ""},
    });
    TZvonbukForm &w = f.window();
    WindowFixture::type(QStringLiteral("АА"));
    WindowFixture::key(Qt::Key_Return);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 3 записи"));

    // The edit-mode action moves the focus into the grid on the current record, АА00.
    action(w, "mmView_Mode_Edit")->trigger();
    QCOMPARE(WindowFixture::focus(), static_cast<QWidget *>(part<platform::DBGrid>(w, "DBGrid1")));
    QCOMPARE(f.current("Nsa_famili"), QStringLiteral("АА00"));
    // The typed text opens a cell editor on the surname; the file check at the end shows that it
    // replaces "АА00".
    WindowFixture::type(QStringLiteral("ББ99"));
    QVERIFY(part<platform::DBGrid>(w, "DBGrid1")->cellEditor());
    if (finishKey)
        WindowFixture::key(finishKey);

    if (byLabel1) {
        clickLabel1(w);
    } else {
        // A search field changed and changed back, then left: the same texts.
        ::field(w, 1)->setFocus();
        WindowFixture::type(QStringLiteral("А"));
        WindowFixture::key(Qt::Key_Backspace);
        WindowFixture::key(Qt::Key_Tab);
    }

    // The search ran again with the same texts, so the filter is unchanged.
    QCOMPARE(filterOf(w), QStringLiteral("Nsa_famili = 'АА*'"));
    QCOMPARE(dataSet(w).state(), engine::DataSetState::Browse);
    // The edited record, now ББ99, no longer passes, whichever way its edit was ended.
    QCOMPARE(f.column("Nsa_famili"), (QStringList{"АА01", "АА02"}));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));
    QCOMPARE(f.currentRow(), 0);
    // Either no cell editor is left, or it no longer holds the typed text, so the text can't be
    // posted a second time.
    QVERIFY(!part<platform::DBGrid>(w, "DBGrid1")->cellEditor() || part<platform::DBGrid>(w, "DBGrid1")->cellEditor()->text() != QStringLiteral("ББ99"));
    if (byLabel1) {
        // The label takes no focus: the grid keeps it, and what is typed next
        // edits the record that became current.
        QCOMPARE(WindowFixture::focus(), static_cast<QWidget *>(part<platform::DBGrid>(w, "DBGrid1")));
        // Typed with the grid focused, "ВВ11" replaces the surname of АА01, now the current
        // record, and the next click leaves only АА02.
        WindowFixture::type(QStringLiteral("ВВ11"));
        clickLabel1(w);
        QCOMPARE(f.column("Nsa_famili"), QStringList{"АА02"});
    }

    dataSet(w).close(); // as at the end of the program
    // Closing writes the data set to the file in the original record order: АА00 became ББ99, and
    // in the Label1 rows АА01 became ВВ11.
    QCOMPARE(surnamesIn(f.dataPath()),
             byLabel1 ? (QStringList{"ББ99", "ББ00", "ВВ11", "АА02"}) : (QStringList{"ББ99", "ББ00", "АА01", "АА02"}));
}

void TestSearch::closedDataSet()
{
    // The data set is left closed, so every search fails.
    WindowFixture f(threeRecords(), WindowFixture::Table::Closed);
    TZvonbukForm &w = f.window();
    QVERIFY(!dataSet(w).isActive());

    WindowFixture::type(QStringLiteral("А"));
    // Typing and then leaving the field starts the search, which fails on the closed data set.
    WindowFixture::key(Qt::Key_Tab);

    QCOMPARE(f.messages().count(), 1);
    const platform::Message &box = f.messages().last();
    QCOMPARE(box.caption, QStringLiteral("Звонбук"));
    QCOMPARE(box.text, QStringLiteral("Table1: Cannot perform this operation on a closed dataset."));
    QCOMPARE(box.icon, platform::MsgIcon::Error);
    // The failed search leaves the line at the help text, and the focus still moves on.
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
    QCOMPARE(f.focus(), ::field(w, 1));

    // The flag was cleared before the search: leaving the field unchanged tries no more.
    WindowFixture::key(Qt::Key_Backtab, Qt::ShiftModifier);
    // Going back into the field and out again without a change does not search, so no second
    // message appears.
    WindowFixture::key(Qt::Key_Tab);
    QCOMPARE(f.messages().count(), 1);

    // Label1 searches without looking at the flags, so it fails again.
    clickLabel1(w);
    QCOMPARE(f.messages().count(), 2);
    QCOMPARE(f.messages().last().text, QStringLiteral("Table1: Cannot perform this operation on a closed dataset."));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), helpLine);
}

void TestSearch::fieldMissingFromTheDataFile()
{
    // The data file is written without the Nsa_prim column, which only the note field's clause
    // uses.
    QStringList fields = WindowFixture::allFields();
    fields.removeAll(QStringLiteral("Nsa_prim"));
    WindowFixture f(threeRecords(), WindowFixture::Table::Open, fields);
    TZvonbukForm &w = f.window();
    ::field(w, 0)->setText(QStringLiteral("ИВ"));
    clickLabel1(w);
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));
    // Kept to show that the failed search does not change the filter.
    const QString filterBefore = filterOf(w);

    ::field(w, 6)->setText(QStringLiteral("А"));
    // The note field adds an Nsa_prim clause, which the data set refuses.
    clickLabel1(w);
    QCOMPARE(f.messages().count(), 1);
    QCOMPARE(f.messages().last().text, QStringLiteral("Table1: Field 'Nsa_prim' not found."));
    QCOMPARE(f.messages().last().caption, QStringLiteral("Звонбук"));
    // The line still shows the result of the last successful search.
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));
    QCOMPARE(filterOf(w), filterBefore);

    // Filter kept the previous expression, so the same texts fail again.
    clickLabel1(w);
    QCOMPARE(f.messages().count(), 2);
}

void TestSearch::typedAndPastedLettersBecomeUpperCase()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    platform::Edit *field = ::field(w, 2);
    // The field is entered as if by Tab before typing.
    field->setFocus(Qt::TabFocusReason);

    // Lower-case Cyrillic, ё included, is stored upper-cased.
    WindowFixture::type(QStringLiteral("мира ёж"));
    QCOMPARE(field->text(), QStringLiteral("МИРА ЁЖ"));
    QVERIFY(field->isModified());

    // The caret keeps its place.
    field->setModified(false);
    field->setCursorPosition(2);
    // A Latin "x" becomes "X" and is inserted at the caret, which moves to 3.
    WindowFixture::type(QStringLiteral("x"));
    QCOMPARE(field->text(), QStringLiteral("МИXРА ЁЖ"));
    QCOMPARE(field->cursorPosition(), 3);
    QVERIFY(field->isModified());

    field->setModified(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("ул. ленина"));
    field->setCursorPosition(0);
    WindowFixture::key(Qt::Key_V, Qt::ControlModifier);
    // The pasted "ул. ленина" (10 characters) is upper-cased and inserted at position 0, so the
    // caret ends at 10.
    QCOMPARE(field->text(), QStringLiteral("УЛ. ЛЕНИНАМИXРА ЁЖ"));
    QCOMPARE(field->cursorPosition(), 10);
    QVERIFY(field->isModified());

    // Text committed by an input method.
    field->clear();
    field->setModified(false);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("ёлка"));
    // An input-method commit is upper-cased the same way as typed keys.
    QCoreApplication::sendEvent(field, &commit);
    QCOMPARE(field->text(), QStringLiteral("ЁЛКА"));
    QVERIFY(field->isModified());
}

ABONIX_APP_TEST_MAIN(TestSearch)
#include "tst_search.moc"
