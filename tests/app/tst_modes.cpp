// View and edit modes on the real main window: what each switch sets, the
// focus it moves, and editing the directory in the grid down to the data file.
#include "AppTestMain.h"
#include "WindowFixture.h"
#include "Colours.h"

#include "engine/DataSet.h"
#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/grid/CellDelegate.h"
#include "platform/grid/DBGrid.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/GridHeaders.h"
#include "support/DataFile.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using platform::MessageService;
using engine::DataSetState;

namespace {

// Both captions are padded with spaces to exactly 25 characters (10+5+10 for the view word, 6+14+5
// for the edit word), and verifyMode checks that length, so a changed word must keep the total
// padding at 25.
const QString ViewCaption = QStringLiteral("          ПОИСК          ");
const QString EditCaption = QStringLiteral("      РЕДАКТИРОВАНИЕ     ");

using namespace colours;

// Three records in file order. The tests depend on this order and count: surnames are compared
// position by position after edits, and the grid is expected to show 3 rows. "П" in the initials
// field should find only ПЕТРОВ. A "1" in the phone field should find ИВАНОВ and СИДОРОВ, whose
// numbers begin with 1, but not ПЕТРОВ, whose number only ends in 1.
const QList<DirectoryRecord> Records = {
    {"ИВАНОВ", "И.И.", "ЛЕНИНА", "1", "2", "1234567", ""},
    {"ПЕТРОВ", "П.П.", "МИРА", "3", "4", "7654321", "заметка"},
    {"СИДОРОВ", "С.С.", "ГАГАРИНА", "5", "6", "1112233", ""},
};

// Shorthand for the fixture's key stroke; with no modifiers given, the key is sent plain.
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    WindowFixture::key(key, mods);
}

void type(const QString &text)
{
    WindowFixture::type(text);
}

// Edit fields keep their help context as a member. Other controls, such as the Panel1 frame, carry
// it as a dynamic property. An unset property gives an invalid QVariant, and toInt turns that into
// 0, which is what the start-up test expects.
int helpContext(const QWidget *control)
{
    if (const auto *field = qobject_cast<const platform::Edit *>(control))
        return field->helpContext();
    return control->property("helpContext").toInt();
}

// The famili field of every record of a data file, read back by a data set of its own.
QStringList surnamesIn(const QString &path, bool *required = nullptr)
{
    // Callers close the window's data set first, so what is read here is what reached the file,
    // not the window's unposted state.
    engine::DataSet data("Check");
    data.setFileName(path.toStdString());
    data.open();
    const int field = data.fieldIndex("Nsa_famili");
    // Optional out-parameter: when given, it reports whether the file's schema marks the surname
    // field as required.
    if (required)
        *required = data.field(field).required;
    QStringList result;
    for (int row = 0; row < data.rowCount(); ++row)
        result << QString::fromStdString(std::string(data.text(row, field)));
    return result;
}

} // namespace

// Each test function builds its own window through start, and cleanup tears it down afterwards.
// Data-driven functions do this once per row.
class TestModes : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void startsInViewModeWithoutHelpContexts();
    void settingsPerMode_data();
    void settingsPerMode();
    void reapplyingTheModeMovesOnlyTheFocus();
    void focusMoveComesLastAndRunsTheFieldsExit_data();
    void focusMoveComesLastAndRunsTheFieldsExit();
    void closedTableStillSwitches();

    void editedCellIsPostedByMovingAway();
    void insertAppendAndCancel();
    void newRecordSurvivesSwitchToViewAndEscapeCancelsIt();
    void viewModeAddsNoRecordAndOpensNoEditor();
    void ctrlDeleteInBothModes_data();
    void ctrlDeleteInBothModes();
    void requiredFieldKeepsTheRecordPending();
    void switchToViewClosesEditorKeepingText();
    void dataFileHoldsPostedChangesOnly();
    void menuShortcutsReachTheMenuFromTheCellEditor_data();
    void menuShortcutsReachTheMenuFromTheCellEditor();

    void gridCellsAsTheStyleDrawsThem_data();
    void gridCellsAsTheStyleDrawsThem();

private:
    bool start(bool familiRequired = false);
    void switchTo(const QString &step);
    void verifyMode(bool edit);

    // Owns the window and everything in it; m_form and m_boxes point into it and are cleared
    // together with it.
    std::unique_ptr<WindowFixture> m_fixture;
    TZvonbukForm *m_form = nullptr;
    platform::MessageRecorder *m_boxes = nullptr;
    // Path of the data file behind the window's data set, kept so tests can read the file back
    // after closing the set.
    QString m_dataPath;
};

// Qt Test calls this after every test function and every data row. Destroying the fixture closes
// the window, so no state carries over to the next start.
void TestModes::cleanup()
{
    m_fixture.reset();
    m_form = nullptr;
    m_boxes = nullptr;
}

// The grid's cells in each mode's colours, under the window's style sheets,
// drawn by the grid itself exactly as the style draws them.
void TestModes::gridCellsAsTheStyleDrawsThem_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("gridFocus");
    QTest::newRow("view") << QStringList{} << false;
    QTest::newRow("edit") << QStringList{"edit"} << true;
    // Switching to edit mode moves the focus to the grid. Putting it back on a field keeps edit
    // mode's colours but removes the grid's focus frame.
    QTest::newRow("edit, then back to a field") << QStringList{"edit", "field"} << false;
}

void TestModes::gridCellsAsTheStyleDrawsThem()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, gridFocus);
    QVERIFY(start());
    for (const QString &step : steps) {
        // Moves the focus away from the grid without switching mode, so the grid loses its focus
        // frame.
        if (step == "field")
            ::field(*m_form, 0)->setFocus(Qt::OtherFocusReason);
        else
            switchTo(step);
    }
    auto *grid = part<platform::DBGrid>(*m_form, "DBGrid1");
    QCOMPARE(grid->hasFocus(), gridFocus);
    auto *delegate = qobject_cast<platform::grid::CellDelegate *>(grid->itemDelegate());
    QVERIFY(delegate);
    // The counts are reset right before the grab, so they cover exactly one paint of the viewport.
    delegate->resetPaintCounts();
    const QImage own = grid->viewport()->grab().toImage();
    const auto counts = delegate->paintCounts();
    // The second grab draws every cell through the style. Pixel equality with the first grab shows
    // the delegate's own drawing matches the style. Own drawing is switched back on afterwards.
    delegate->setOwnDrawing(false);
    const QImage styled = grid->viewport()->grab().toImage();
    delegate->setOwnDrawing(true);
    // Three records in the columns on screen; the cell with the focus frame is the style's.
    int columns = 0;
    // A column counts as on screen when its left edge lies inside the viewport, since a partly
    // visible column is still painted. For example, 5 such columns give 3 × 5 = 15 cell paints.
    for (int c = 0; c < grid->columnCount(); ++c)
        columns += grid->columnViewportPosition(c) < grid->viewport()->width() ? 1 : 0;
    QVERIFY(columns >= 5);
    QCOMPARE(counts.own + counts.styled, int(Records.size()) * columns);
    // int(bool) gives 1 when the grid has the focus: only the current cell, which carries the
    // focus frame, goes through the style then. Otherwise no cell does.
    QCOMPARE(counts.styled, int(gridFocus));
    QVERIFY(own == styled);
}

// The window over a data file of three records, shown and active, the focus
// in Edit1_Famili. With `familiRequired` the data file declares the surname
// as a field that must have a value.
bool TestModes::start(bool familiRequired)
{
    // With familiRequired the fixture leaves the table closed. The file is then rewritten with a
    // schema that requires the surname, and the window's data set is reopened on it. Without the
    // flag, the fixture opens the table itself.
    m_fixture = std::make_unique<WindowFixture>(Records, familiRequired ? WindowFixture::Table::Closed
                                                                         : WindowFixture::Table::Open);
    m_form = &m_fixture->window();
    m_boxes = &m_fixture->messages();
    m_dataPath = m_fixture->dataPath();
    if (familiRequired) {
        QList<QStringList> rows;
        // Values are appended in the order of the fields from directoryFields, from surname to
        // note.
        for (const DirectoryRecord &r : Records)
            rows.append({r.famili, r.initsi, r.street, r.home, r.room, r.tele, r.prim});
        if (!testsupport::writeDataFile(m_dataPath, testsupport::directoryFields(true), rows))
            return false;
        dataSet(*m_form).setFileName(m_dataPath.toStdString());
        dataSet(*m_form).open();
    }
    // Returns false rather than failing, so callers can wrap it in QVERIFY. Every test assumes
    // this state: the window is active and the focus is in the first field.
    return m_form->isActiveWindow() && ::field(*m_form, 0)->hasFocus();
}

// "view" and "edit" choose the menu items; "F9" is the key.
void TestModes::switchTo(const QString &step)
{
    // Any step other than "view" or "edit" presses F9, so F9 toggles the mode from wherever the
    // focus is.
    if (step == "view")
        action(*m_form, "mmView_Mode_View")->trigger();
    else if (step == "edit")
        action(*m_form, "mmView_Mode_Edit")->trigger();
    else
        press(Qt::Key_F9);
}

// Checks every setting a switch to the given mode applies: caption, help contexts, auto-edit, grid
// options, column colours, menu items and focus.
void TestModes::verifyMode(bool edit)
{
    TZvonbukForm &f = *m_form;
    QCOMPARE(part<platform::ClickLabel>(f, "Label1")->text(), edit ? EditCaption : ViewCaption);
    QCOMPARE(part<platform::ClickLabel>(f, "Label1")->text().size(), 25);
    // Panel1 and all seven fields carry help context 2 in edit mode and 1 in view mode.
    for (const QWidget *control : std::initializer_list<const QWidget *>{
             part<QFrame>(f, "Panel1"), ::field(f, 0), ::field(f, 1), ::field(f, 2), ::field(f, 3), ::field(f, 4), ::field(f, 5),
             ::field(f, 6)})
        QCOMPARE(helpContext(control), edit ? 2 : 1);
    QCOMPARE(part<platform::DataSource>(f, "DataSource1")->autoEdit(), edit);
    // The grid's options are compared as one raw value: 1789 in edit mode, 2044 in view mode.
    QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->options(), edit ? 1789u : 2044u);

    // Columns 3 and 4 keep the palette's window text colour in both modes. Their expected value
    // therefore follows the application palette, not a fixed colour.
    const QColor windowText = QGuiApplication::palette().color(QPalette::WindowText);
    // Each entry holds a column index, its background and its font colour. Columns 2 to 4 look the
    // same in both modes; the others change.
    const std::tuple<int, QColor, QColor> colours[] = {
        {0, edit ? clAqua : clPurple, edit ? clBlack : clYellow},
        {1, edit ? clAqua : clPurple, edit ? clBlack : clYellow},
        {2, clAqua, clBlack},
        {3, clAqua, windowText},
        {4, clAqua, windowText},
        {5, edit ? clAqua : clGreen, edit ? clBlack : clWhite},
        {6, edit ? clAqua : clBlue, edit ? clBlack : clAqua},
    };
    for (const auto &[column, color, fontColor] : colours) {
        QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->column(column).color, color);
        QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->column(column).font.color, fontColor);
    }
    // Titles keep their look.
    QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->column(0).titleColor, clBlack);
    QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->column(0).titleFont.color, clWhite);

    // The current mode's item is checked, bold and has no shortcut. F9 sits on the other item as
    // an application-wide shortcut, so one key always leads to the opposite mode, even from the
    // cell editor.
    QAction *current = edit ? action(f, "mmView_Mode_Edit") : action(f, "mmView_Mode_View");
    QAction *other = edit ? action(f, "mmView_Mode_View") : action(f, "mmView_Mode_Edit");
    QVERIFY(current->isChecked());
    QVERIFY(!other->isChecked());
    QVERIFY(current->font().bold());
    QVERIFY(!other->font().bold());
    QVERIFY(current->shortcut().isEmpty());
    QCOMPARE(other->shortcut(), QKeySequence(Qt::Key_F9));
    QCOMPARE(other->shortcutContext(), Qt::ApplicationShortcut);

    // The static_cast gives both branches a common type. Edit mode leaves the focus on the grid,
    // view mode on the first field.
    QWidget *focus = edit ? static_cast<QWidget *>(part<platform::DBGrid>(f, "DBGrid1")) : ::field(f, 0);
    QCOMPARE(QApplication::focusWidget(), focus);
}

// Before any switch, everything already matches view mode except the help contexts, which are
// still 0. An explicit switch to view mode then sets them to 1.
void TestModes::startsInViewModeWithoutHelpContexts()
{
    QVERIFY(start());
    TZvonbukForm &f = *m_form;
    QCOMPARE(part<platform::ClickLabel>(f, "Label1")->text(), ViewCaption);
    for (const QWidget *control : std::initializer_list<const QWidget *>{part<QFrame>(f, "Panel1"), ::field(f, 0), ::field(f, 6)})
        QCOMPARE(helpContext(control), 0);
    QVERIFY(!part<platform::DataSource>(f, "DataSource1")->autoEdit());
    QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->options(), 2044u);
    QVERIFY(action(f, "mmView_Mode_View")->isChecked());
    QVERIFY(action(f, "mmView_Mode_View")->font().bold());
    QCOMPARE(action(f, "mmView_Mode_Edit")->shortcut(), QKeySequence(Qt::Key_F9));
    QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->column(0).color, clPurple);
    // A switch to view mode now sets the help contexts and changes nothing visible.
    switchTo("view");
    verifyMode(false);
}

void TestModes::settingsPerMode_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("edit");
    // F9 toggles the mode, so an odd number of presses ends in edit mode and an even number in
    // view mode. After the edit item, the focus is on the grid, and F9 pressed there returns to
    // view mode.
    QTest::newRow("view item") << QStringList{"view"} << false;
    QTest::newRow("edit item") << QStringList{"edit"} << true;
    QTest::newRow("F9") << QStringList{"F9"} << true;
    QTest::newRow("F9 twice") << QStringList{"F9", "F9"} << false;
    QTest::newRow("F9 three times") << QStringList{"F9", "F9", "F9"} << true;
    QTest::newRow("edit, then view item") << QStringList{"edit", "view"} << false;
    QTest::newRow("edit item twice") << QStringList{"edit", "edit"} << true;
    QTest::newRow("edit item, F9 from the grid") << QStringList{"edit", "F9"} << false;
}

void TestModes::settingsPerMode()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, edit);
    QVERIFY(start());
    for (const QString &step : steps)
        switchTo(step);
    verifyMode(edit);
    // Nothing of the data set moved.
    QCOMPARE(dataSet(*m_form).currentRow(), 0);
    QCOMPARE(dataSet(*m_form).state(), DataSetState::Browse);
    QVERIFY(!dataSet(*m_form).filtered());
}

// Repeating the current mode must not touch the menu items, the auto-edit flag or the grid
// palette. It does bring the focus back to the grid, away from field 2; verifyMode checks this.
void TestModes::reapplyingTheModeMovesOnlyTheFocus()
{
    QVERIFY(start());
    TZvonbukForm &f = *m_form;
    switchTo("edit");
    ::field(f, 2)->setFocus(Qt::OtherFocusReason);
    QSignalSpy viewItem(action(f, "mmView_Mode_View"), &QAction::changed);
    QSignalSpy editItem(action(f, "mmView_Mode_Edit"), &QAction::changed);
    QSignalSpy autoEdit(part<platform::DataSource>(f, "DataSource1"), &platform::DataSource::autoEditChanged);
    const QPalette gridPalette = part<platform::DBGrid>(f, "DBGrid1")->palette();
    switchTo("edit");
    QCOMPARE(viewItem.size(), 0);
    QCOMPARE(editItem.size(), 0);
    QCOMPARE(autoEdit.size(), 0);
    // isCopyOf holds only while the grid still shares the same palette data, so any palette
    // reassignment would break it.
    QVERIFY(part<platform::DBGrid>(f, "DBGrid1")->palette().isCopyOf(gridPalette));
    verifyMode(true);

    // Right after start-up the view items are as the view mode sets them.
    cleanup();
    QVERIFY(start());
    QSignalSpy viewItem2(action(*m_form, "mmView_Mode_View"), &QAction::changed);
    QSignalSpy editItem2(action(*m_form, "mmView_Mode_Edit"), &QAction::changed);
    // Right after start-up the items already match view mode, so switching to view mode emits no
    // changed signal.
    switchTo("view");
    QCOMPARE(viewItem2.size(), 0);
    QCOMPARE(editItem2.size(), 0);
}

void TestModes::focusMoveComesLastAndRunsTheFieldsExit_data()
{
    QTest::addColumn<bool>("toEdit");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found"); // empty: no search ran
    // Field 1 holds the initials and field 5 the phone number. For the first field (index 0), no
    // exit call is seen and the data stays unfiltered.
    QTest::newRow("to edit from a changed field") << true << 1 << "П" << QStringList{"ПЕТРОВ"};
    QTest::newRow("to view from a changed field") << false << 5 << "1" << QStringList{"ИВАНОВ", "СИДОРОВ"};
    QTest::newRow("to view from Edit1_Famili") << false << 0 << "С" << QStringList{};
}

// The field that loses the focus runs its exit, which searches, and by then
// every setting of the new mode is in place; the grid shows the result in the
// new mode.
void TestModes::focusMoveComesLastAndRunsTheFieldsExit()
{
    QFETCH(bool, toEdit);
    QFETCH(int, field);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QVERIFY(start());
    TZvonbukForm &f = *m_form;
    // For the rows that end in view mode, the test goes to edit mode first and then back to the
    // first field, so the later F9 switches to view mode from a field.
    if (!toEdit) {
        switchTo("edit");
        ::field(f, 0)->setFocus(Qt::OtherFocusReason);
    }
    platform::Edit *edit = ::field(f, field);
    edit->setFocus(Qt::OtherFocusReason);
    type(text);
    QStringList seen;
    // The original handler is copied before being replaced, so the wrapper can call it. The
    // wrapper records the caption and the grid options at the moment the exit runs. For example,
    // leaving field 1 on the way to edit mode must record its name, РЕДАКТИРОВАНИЕ and 1789, which
    // proves the new mode was complete before the focus left.
    const auto exitHandler = edit->onExit;
    edit->onExit = [&](platform::Edit *sender) {
        seen << QStringLiteral("%1 %2 %3")
                    .arg(sender->objectName(), part<platform::ClickLabel>(f, "Label1")->text().trimmed())
                    .arg(part<platform::DBGrid>(f, "DBGrid1")->options());
        exitHandler(sender);
    };
    press(Qt::Key_F9);
    const QString expected = QStringLiteral("%1 %2 %3")
                                 .arg(edit->objectName(), toEdit ? QStringLiteral("РЕДАКТИРОВАНИЕ")
                                                                 : QStringLiteral("ПОИСК"))
                                 .arg(toEdit ? 1789 : 2044);
    // A search row expects exactly one exit call; the first-field row expects none.
    QCOMPARE(seen, found.isEmpty() ? QStringList{} : QStringList{expected});
    verifyMode(toEdit);
    // The typed condition stays in the field after the switch.
    QCOMPARE(edit->text(), text);
    if (found.isEmpty()) {
        QVERIFY(!dataSet(f).filtered());
        // With no search, Label2 keeps its help prompt and the grid shows all 3 records.
        QCOMPARE(part<QLabel>(f, "Label2")->text(), QString("Нажмите F1 для вызова справки"));
        QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->model()->rowCount(), 3);
    } else {
        // After a search, the grid holds only the matches, with the first one current.
        QCOMPARE(m_fixture->column("Nsa_famili"), found);
        QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->model()->rowCount(), int(found.size()));
        QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->currentIndex().row(), 0);
        QVERIFY(part<QLabel>(f, "Label2")->text().startsWith(QString("Найден")));
    }
}

// With the table closed, a mode switch still applies every setting. In edit mode, Insert, Down,
// Ctrl+Delete and typing raise no message box and open no cell editor.
void TestModes::closedTableStillSwitches()
{
    QVERIFY(start());
    dataSet(*m_form).close();
    switchTo("edit");
    verifyMode(true);
    press(Qt::Key_Insert);
    press(Qt::Key_Down);
    press(Qt::Key_Delete, Qt::ControlModifier);
    type("Я");
    QCOMPARE(m_boxes->count(), 0);
    QVERIFY(!part<platform::DBGrid>(*m_form, "DBGrid1")->cellEditor());
    switchTo("view");
    verifyMode(false);
}

// F9 puts the focus on the grid at row 0. Typing opens the editor on the surname, and the set goes
// to Edit. Moving down posts the record, and closing the set writes it to the file.
void TestModes::editedCellIsPostedByMovingAway()
{
    QVERIFY(start());
    TZvonbukForm &f = *m_form;
    press(Qt::Key_F9);
    type("ЩУКИН");
    QCOMPARE(dataSet(f).state(), DataSetState::Edit);
    press(Qt::Key_Down);
    QCOMPARE(dataSet(f).state(), DataSetState::Browse);
    QCOMPARE(dataSet(f).currentRow(), 1);
    QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->currentIndex().row(), 1);
    dataSet(f).close();
    QCOMPARE(surnamesIn(m_dataPath), (QStringList{"ЩУКИН", "ПЕТРОВ", "СИДОРОВ"}));
}

// Insert on row 1 inserts before it: 4 rows, current row 1. The first Escape drops the typed text
// and the second cancels the insertion, leaving 3 rows.
void TestModes::insertAppendAndCancel()
{
    QVERIFY(start());
    engine::DataSet &t = dataSet(*m_form);
    press(Qt::Key_F9);
    press(Qt::Key_Down);
    press(Qt::Key_Insert);
    QCOMPARE(t.state(), DataSetState::Insert);
    QCOMPARE(t.rowCount(), 4);
    QCOMPARE(t.currentRow(), 1);
    type("АБРАМОВ");
    press(Qt::Key_Escape); // the typed text
    press(Qt::Key_Escape); // the insertion
    QCOMPARE(t.rowCount(), 3);
    QCOMPARE(t.state(), DataSetState::Browse);

    // The second Down is made on the last record and appends one there. A further Down on that
    // still unchanged record adds nothing. Once text is typed, Up posts the record to the end of
    // the file and moves to row 2.
    press(Qt::Key_Down);
    press(Qt::Key_Down); // on the last record: a new one
    QCOMPARE(t.rowCount(), 4);
    QCOMPARE(t.currentRow(), 3);
    press(Qt::Key_Down); // not while the new one is unchanged
    QCOMPARE(t.rowCount(), 4);
    type("ЯКОВЛЕВ");
    press(Qt::Key_Up);
    QCOMPARE(t.state(), DataSetState::Browse);
    QCOMPARE(t.currentRow(), 2);
    t.close();
    QCOMPARE(surnamesIn(m_dataPath), (QStringList{"ИВАНОВ", "ПЕТРОВ", "СИДОРОВ", "ЯКОВЛЕВ"}));
}

// An insertion started in edit mode stays pending after a switch to view mode, and the indicator
// shows the Insert mark on row 0.
void TestModes::newRecordSurvivesSwitchToViewAndEscapeCancelsIt()
{
    QVERIFY(start());
    engine::DataSet &t = dataSet(*m_form);
    press(Qt::Key_F9);
    press(Qt::Key_Insert);
    press(Qt::Key_F9);
    verifyMode(false);
    QCOMPARE(t.state(), DataSetState::Insert);
    QCOMPARE(t.rowCount(), 4);
    QCOMPARE(part<platform::DBGrid>(*m_form, "DBGrid1")->indicator()->mark(0), platform::grid::IndicatorHeader::Mark::Insert);
    // Escape in the grid cancels it in view mode too.
    part<platform::DBGrid>(*m_form, "DBGrid1")->setFocus(Qt::OtherFocusReason);
    press(Qt::Key_Escape);
    QCOMPARE(t.state(), DataSetState::Browse);
    QCOMPARE(t.rowCount(), 3);
    QCOMPARE(part<platform::DBGrid>(*m_form, "DBGrid1")->indicator()->mark(0), platform::grid::IndicatorHeader::Mark::Browse);
}

// In view mode, a click on row 2 gives the grid the focus and makes row 2 current. Insert, Down on
// the last row, F2, Return and typing must not add a record or open an editor. Left is expected to
// move the current record from 2 to 1.
void TestModes::viewModeAddsNoRecordAndOpensNoEditor()
{
    QVERIFY(start());
    TZvonbukForm &f = *m_form;
    // The grid takes the focus by a click.
    QTest::mouseClick(part<platform::DBGrid>(f, "DBGrid1")->viewport(), Qt::LeftButton, {},
                      part<platform::DBGrid>(f, "DBGrid1")->visualRect(part<platform::DBGrid>(f, "DBGrid1")->model()->index(2, 0)).center());
    QCOMPARE(QApplication::focusWidget(), part<platform::DBGrid>(f, "DBGrid1"));
    QCOMPARE(dataSet(f).currentRow(), 2);
    press(Qt::Key_Insert);
    press(Qt::Key_Down);
    press(Qt::Key_F2);
    press(Qt::Key_Return);
    type("Я");
    QVERIFY(!part<platform::DBGrid>(f, "DBGrid1")->cellEditor());
    QCOMPARE(dataSet(f).rowCount(), 3);
    QCOMPARE(dataSet(f).state(), DataSetState::Browse);
    press(Qt::Key_Left);
    QCOMPARE(dataSet(f).currentRow(), 1);
}

void TestModes::ctrlDeleteInBothModes_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("answer");
    QTest::newRow("view, OK") << false << int(MessageService::OK);
    QTest::newRow("view, Cancel") << false << int(MessageService::Cancel);
    QTest::newRow("edit, OK") << true << int(MessageService::OK);
    QTest::newRow("edit, Cancel") << true << int(MessageService::Cancel);
}

void TestModes::ctrlDeleteInBothModes()
{
    QFETCH(bool, edit);
    QFETCH(int, answer);
    QVERIFY(start());
    TZvonbukForm &f = *m_form;
    if (edit)
        press(Qt::Key_F9);
    QTest::mouseClick(part<platform::DBGrid>(f, "DBGrid1")->viewport(), Qt::LeftButton, {},
                      part<platform::DBGrid>(f, "DBGrid1")->visualRect(part<platform::DBGrid>(f, "DBGrid1")->model()->index(1, 0)).center());
    // The answer is queued before the key, because the confirmation box comes up while Ctrl+Delete
    // is being handled.
    m_boxes->enqueueAnswer(answer);
    press(Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(m_boxes->count(), 1);
    const platform::Message &box = m_boxes->last();
    QCOMPARE(box.caption, QString("Confirm"));
    QCOMPARE(box.text, QString("Delete record?"));
    QCOMPARE(box.icon, platform::MsgIcon::Question);
    QCOMPARE(box.buttons, MessageService::OK | MessageService::Cancel);
    // Row 1, the one clicked, holds ПЕТРОВ, so OK removes it from the file and Cancel leaves all
    // three.
    const bool deleted = answer == MessageService::OK;
    QCOMPARE(dataSet(f).rowCount(), deleted ? 2 : 3);
    dataSet(f).close();
    const QStringList expected =
        deleted ? QStringList{"ИВАНОВ", "СИДОРОВ"} : QStringList{"ИВАНОВ", "ПЕТРОВ", "СИДОРОВ"};
    QCOMPARE(surnamesIn(m_dataPath), expected);
}

// Backspace empties the surname of row 0. The attempt to post on Down fails the required check:
// one error box appears, and the record stays in Edit on row 0 with an empty surname.
void TestModes::requiredFieldKeepsTheRecordPending()
{
    QVERIFY(start(true));
    TZvonbukForm &f = *m_form;
    press(Qt::Key_F9);
    press(Qt::Key_Backspace);
    press(Qt::Key_Down);
    QCOMPARE(m_boxes->count(), 1);
    const platform::Message &box = m_boxes->last();
    QCOMPARE(box.caption, QString("Звонбук"));
    QCOMPARE(box.text, QString("Field 'Nsa_famili' must have a value."));
    QCOMPARE(box.icon, platform::MsgIcon::Error);
    QCOMPARE(box.buttons, int(MessageService::OK));
    QCOMPARE(dataSet(f).state(), DataSetState::Edit);
    QCOMPARE(dataSet(f).currentRow(), 0);
    QCOMPARE(part<platform::DBGrid>(f, "DBGrid1")->currentIndex().row(), 0);
    QCOMPARE(QString::fromStdString(std::string(dataSet(f).text(0, 0))), QString());
    // Given a value, the record posts and the move goes on.
    type("ЩУКИН");
    press(Qt::Key_Down);
    QCOMPARE(m_boxes->count(), 1);
    QCOMPARE(dataSet(f).currentRow(), 1);
    dataSet(f).close();
    bool required = false;
    // Reading the required flag back shows the rewritten file kept its schema.
    QCOMPARE(surnamesIn(m_dataPath, &required), (QStringList{"ЩУКИН", "ПЕТРОВ", "СИДОРОВ"}));
    QVERIFY(required);
}

// Switching to view mode closes the cell editor, but its text stays in the record. The record is
// not posted: the set stays in Edit and changedSinceOpen stays false.
void TestModes::switchToViewClosesEditorKeepingText()
{
    QVERIFY(start());
    TZvonbukForm &f = *m_form;
    press(Qt::Key_F9);
    type("ЩУКИН");
    QVERIFY(part<platform::DBGrid>(f, "DBGrid1")->cellEditor());
    press(Qt::Key_F9); // from the cell editor
    verifyMode(false);
    QVERIFY(!part<platform::DBGrid>(f, "DBGrid1")->cellEditor());
    QCOMPARE(QString::fromStdString(std::string(dataSet(f).text(0, 0))), QString("ЩУКИН"));
    QCOMPARE(dataSet(f).state(), DataSetState::Edit);
    QVERIFY(!dataSet(f).changedSinceOpen());
    // No editor opens on it in view mode.
    QTest::keyClick(part<platform::DBGrid>(f, "DBGrid1"), Qt::Key_F2);
    QVERIFY(!part<platform::DBGrid>(f, "DBGrid1")->cellEditor());
}

// The first surname is posted by Down. The second is typed on row 1 and only confirmed with
// Return, so closing the set leaves ПЕТРОВ in the file.
void TestModes::dataFileHoldsPostedChangesOnly()
{
    QVERIFY(start());
    TZvonbukForm &f = *m_form;
    press(Qt::Key_F9);
    type("ЩУКИН");
    press(Qt::Key_Down);
    type("ЯКОВЛЕВ");
    press(Qt::Key_Return); // in the record, not posted
    QCOMPARE(dataSet(f).state(), DataSetState::Edit);
    dataSet(f).close(); // as at the end of the program
    QCOMPARE(surnamesIn(m_dataPath), (QStringList{"ЩУКИН", "ПЕТРОВ", "СИДОРОВ"}));
}

void TestModes::menuShortcutsReachTheMenuFromTheCellEditor_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("mods");
    QTest::newRow("F1") << "mmHelp_Contents" << int(Qt::Key_F1) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+P") << "mmFile_Preview" << int(Qt::Key_P) << int(Qt::ControlModifier);
    QTest::newRow("Alt+X") << "mmFile_Exit" << int(Qt::Key_X) << int(Qt::AltModifier);
    QTest::newRow("F9") << "mmView_Mode_View" << int(Qt::Key_F9) << int(Qt::NoModifier);
}

void TestModes::menuShortcutsReachTheMenuFromTheCellEditor()
{
    QFETCH(QString, item);
    QFETCH(int, key);
    QFETCH(int, mods);
    QVERIFY(start());
    TZvonbukForm &f = *m_form;
    press(Qt::Key_F9);
    type("Щ");
    // QPointer turns null if the editor is destroyed, so the later checks never read a deleted
    // widget.
    QPointer<QLineEdit> editor = part<platform::DBGrid>(f, "DBGrid1")->cellEditor();
    QVERIFY(editor);
    QCOMPARE(QApplication::focusWidget(), editor);
    auto *action = f.findChild<QAction *>(item);
    QVERIFY(action);
    // The commands themselves are other tests' business: here only their items are watched.
    if (item != "mmView_Mode_View")
        QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
    QSignalSpy triggered(action, &QAction::triggered);
    press(key, Qt::KeyboardModifiers(mods));
    QCOMPARE(triggered.size(), 1);
    if (item == "mmView_Mode_View") {
        verifyMode(false);
    } else {
        // The key never reached the editor.
        QVERIFY(editor);
        QCOMPARE(editor->text(), QString("Щ"));
        QCOMPARE(editor->cursorPosition(), 1);
    }
}

ABONIX_APP_TEST_MAIN(TestModes)

#include "tst_modes.moc"
