// The search fields' keys on the real main window: the ring of fields both
// ways, F2, Up and Down through the records, Escape, and how a field is entered.
#include "AppTestMain.h"
#include "WindowFixture.h"

#include "engine/DataSet.h"
#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/controls/VirtualKeys.h"
#include "platform/core/FilePaths.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QTest>

namespace {

// The same three records as in tst_search.cpp: "ПЕТ" finds one and "Я" finds none.
QList<DirectoryRecord> threeRecords()
{
    return {
        {"ИВАНОВ", "И.И.", "ЛЕНИНА", "1", "2", "1234567", ""},
        {"ПЕТРОВ", "П.П.", "МИРА", "3", "4", "7654321", "ЗАМЕТКА"},
        {"ИВАНЕНКО", "А.Б.", "МИРА", "12", "5", "2223344", ""},
    };
}

// Counts the Up and Down key-downs that the window's handler left to the
// field, by wrapping the handler of every search field.
class PassedKeys {
public:
    // Replaces each field's onKeyDown with a wrapper that calls the previous handler; a handler
    // takes a key by setting it to 0, so a key still non-zero afterwards was passed on to the
    // field.
    explicit PassedKeys(TZvonbukForm &w)
    {
        for (int i = 0; i < 7; ++i) {
            platform::Edit *field = ::field(w, i);
            field->onKeyDown = [this, handler = field->onKeyDown](platform::Edit *sender, quint16 &key,
                                                                  Qt::KeyboardModifiers shift) {
                // Checked before the call because the handler may set the key to 0.
                const bool upOrDown = key == platform::vk::Up || key == platform::vk::Down;
                handler(sender, key, shift);
                if (upOrDown && key != 0)
                    ++count;
            };
        }
    }
    int count = 0;
};

// Every field gets text, so entering a field by key can be checked to select all of it.
void fillFields(TZvonbukForm &w)
{
    const char *texts[] = {"ИВ", "И.", "ЛЕН", "1", "2", "12", "ЗАМ"};
    for (int i = 0; i < 7; ++i)
        ::field(w, i)->setText(QString::fromUtf8(texts[i]));
}

bool wholeTextSelected(const platform::Edit *field)
{
    // Also true for an empty field, since both strings are then empty.
    return field->selectedText() == field->text();
}

} // namespace

class TestSearchKeys : public QObject {
    Q_OBJECT

private slots:
    void ring_data();
    void ring();
    void tabFollowsTheSameRing();
    void arrowsStayUnlessTheWholeTextIsSelected();
    void backspaceDeletesThenMoves();
    void f2Toggles();
    void upAndDownByTheFlags_data();
    void upAndDownByTheFlags();
    void upAndDownPassOnWithoutRecords();
    void downPostsAPendingEditFirst();
    void escapeClosesTheWindow_data();
    void escapeClosesTheWindow();
    void mouseClickPutsTheCaretAtTheClick();
};

void TestSearchKeys::ring_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text"); // the character typed; empty for the key's own
    QTest::addColumn<bool>("filled");  // the fields hold text, wholly selected on entry
    QTest::addColumn<bool>("forward");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    QTest::newRow("Enter") << int(Qt::Key_Return) << none << QString() << true << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << QString()
                                  << false << true;
    // The key event carries the character 13, which moves forward like Enter.
    QTest::newRow("Ctrl+M types 13") << int(Qt::Key_M) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                     << QStringLiteral("\r") << true << true;
    QTest::newRow("Right, whole text") << int(Qt::Key_Right) << none << QString() << true << true;
    // In an empty field the arrow leaves the field, because the empty text counts as wholly
    // selected.
    QTest::newRow("Right, empty") << int(Qt::Key_Right) << none << QString() << false << true;
    QTest::newRow("Ctrl+Right, whole text") << int(Qt::Key_Right) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                            << QString() << true << true;
    QTest::newRow("Left, whole text") << int(Qt::Key_Left) << none << QString() << true << false;
    QTest::newRow("Left, empty") << int(Qt::Key_Left) << none << QString() << false << false;
    QTest::newRow("Shift+Left, whole text") << int(Qt::Key_Left) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                            << QString() << true << false;
    QTest::newRow("Backspace, empty") << int(Qt::Key_Backspace) << none << QString() << false << false;
    // The key event carries the character 8, which in an empty field moves back like Backspace.
    QTest::newRow("Ctrl+H types 8, empty") << int(Qt::Key_H) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                           << QStringLiteral("\b") << false << false;
}

void TestSearchKeys::ring()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, filled);
    QFETCH(bool, forward);
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    if (filled)
        fillFields(w);
    QStringList textsBefore;
    for (int i = 0; i < 7; ++i)
        textsBefore << ::field(w, i)->text();
    QCOMPARE(f.focus(), ::field(w, 0));
    ::field(w, 0)->selectAll();

    for (int step = 1; step <= 7; ++step) {
        if (text.isEmpty())
            WindowFixture::key(key, modifiers);
        else
            WindowFixture::keyWithText(key, modifiers, text);
        // Forward, step 7 wraps to field 0; backward, step 1 gives (7 - 1) % 7 = 6 and step 7
        // gives 0.
        platform::Edit *expected = ::field(w, forward ? step % 7 : (7 - step) % 7);
        QCOMPARE(f.focus(), expected);
        QVERIFY2(wholeTextSelected(expected), qPrintable(expected->objectName()));
    }
    // None of the keys changed a field's text on the way round.
    for (int i = 0; i < 7; ++i)
        QCOMPARE(::field(w, i)->text(), textsBefore.at(i));
    QVERIFY(!dataSet(w).filtered()); // no field was changed, so none searched
}

void TestSearchKeys::tabFollowsTheSameRing()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    fillFields(w);
    // Fourteen Tabs go twice round the ring.
    for (int step = 1; step <= 14; ++step) {
        WindowFixture::key(Qt::Key_Tab);
        QCOMPARE(f.focus(), ::field(w, step % 7));
        QVERIFY(wholeTextSelected(::field(w, step % 7)));
    }
    // Backtab from the surname field wraps to the note field.
    WindowFixture::key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(f.focus(), ::field(w, 6));
}

void TestSearchKeys::arrowsStayUnlessTheWholeTextIsSelected()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    ::field(w, 2)->setText(QStringLiteral("ЛЕНИНА"));
    ::field(w, 2)->setFocus(Qt::TabFocusReason);

    ::field(w, 2)->setCursorPosition(6);
    WindowFixture::key(Qt::Key_Right);
    QCOMPARE(f.focus(), ::field(w, 2));
    QCOMPARE(::field(w, 2)->cursorPosition(), 6);

    ::field(w, 2)->setCursorPosition(0);
    WindowFixture::key(Qt::Key_Left);
    QCOMPARE(f.focus(), ::field(w, 2));
    QCOMPARE(::field(w, 2)->cursorPosition(), 0);

    // Part of the text selected: the arrow works inside the field.
    ::field(w, 2)->setSelection(1, 2);
    WindowFixture::key(Qt::Key_Right);
    QCOMPARE(f.focus(), ::field(w, 2));

    // The key that moved the focus is the left field's: the field entered
    // keeps its whole text selected.
    ::field(w, 3)->setText(QStringLiteral("12"));
    ::field(w, 2)->selectAll();
    WindowFixture::key(Qt::Key_Right);
    QCOMPARE(f.focus(), ::field(w, 3));
    QVERIFY(wholeTextSelected(::field(w, 3)));
    // The field has text, so this shows a real selection and not the trivial match of an empty
    // field.
    QVERIFY(::field(w, 3)->hasSelectedText());
}

void TestSearchKeys::backspaceDeletesThenMoves()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    ::field(w, 0)->setText(QStringLiteral("ИВ"));
    ::field(w, 1)->setText(QStringLiteral("И."));
    ::field(w, 1)->setFocus(Qt::TabFocusReason);
    // Entering by a Tab focus reason selects the whole text.
    QVERIFY(wholeTextSelected(::field(w, 1)));

    // The first Backspace deletes the selected text and keeps the focus.
    WindowFixture::key(Qt::Key_Backspace);
    QCOMPARE(::field(w, 1)->text(), QString());
    QCOMPARE(f.focus(), ::field(w, 1));

    // The emptied field was changed: leaving it searches.
    WindowFixture::key(Qt::Key_Backspace);
    // Field 0 still holds "ИВ", so the search started by leaving the emptied initials field finds
    // 2 records.
    QCOMPARE(f.focus(), ::field(w, 0));
    QVERIFY(wholeTextSelected(::field(w, 0)));
    QCOMPARE(part<QLabel>(w, "Label2")->text(), QStringLiteral("Найдено 2 записи"));

    // Held down, Backspace empties field after field, right to left, round the ring.
    for (int i = 0; i < 3; ++i)
        WindowFixture::key(Qt::Key_Backspace);
    QCOMPARE(::field(w, 0)->text(), QString());
    QCOMPARE(f.focus(), ::field(w, 5));
}

void TestSearchKeys::f2Toggles()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    platform::Edit *field = ::field(w, 0);
    field->setText(QStringLiteral("АБВ"));
    field->selectAll();

    // With the whole text selected, F2 deselects and puts the caret at the end (3).
    WindowFixture::key(Qt::Key_F2);
    QVERIFY(!field->hasSelectedText());
    QCOMPARE(field->cursorPosition(), 3);

    WindowFixture::key(Qt::Key_F2);
    QCOMPARE(field->selectedText(), QStringLiteral("АБВ"));

    field->setSelection(1, 1);
    // Part of the text selected: F2 selects all of it.
    WindowFixture::key(Qt::Key_F2);
    QCOMPARE(field->selectedText(), QStringLiteral("АБВ"));

    field->setCursorPosition(1);
    // Shift+F2 also selects all from a plain caret.
    WindowFixture::key(Qt::Key_F2, Qt::ShiftModifier);
    QCOMPARE(field->selectedText(), QStringLiteral("АБВ"));

    // An empty field counts as wholly selected: nothing changes.
    field->clear();
    WindowFixture::key(Qt::Key_F2);
    QCOMPARE(f.focus(), field);
    QCOMPARE(field->cursorPosition(), 0);
    QVERIFY(!field->hasSelectedText());
}

void TestSearchKeys::upAndDownByTheFlags_data()
{
    // Each step: the key (+ for Down, - for Up), the current row after it,
    // and whether the key passed on to the field.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QList<bool>>("passed");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    // Up at row 0 passes straight on. At the last row the first Down is taken without a move and
    // the second passes; the first Up after that moves. At row 0 one more Up is taken, and the
    // next passes.
    QTest::newRow("down to the end and back up")
        << QStringLiteral("-++++----")
        << QList<int>{0, 1, 2, 2, 2, 1, 0, 0, 0}
        << QList<bool>{true, false, false, false, true, false, false, false, true}
        << Qt::KeyboardModifiers(Qt::NoModifier);
    // With Ctrl, the first Up at row 0 passes, Downs move as without Ctrl, and the last Down at
    // row 2 is taken.
    QTest::newRow("with Ctrl")
        << QStringLiteral("-+++-") << QList<int>{0, 1, 2, 2, 1} << QList<bool>{true, false, false, false, false}
        << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void TestSearchKeys::upAndDownByTheFlags()
{
    QFETCH(QString, steps);
    QFETCH(QList<int>, rows);
    QFETCH(QList<bool>, passed);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    PassedKeys spy(w);
    // The window starts in view mode, where the keys move the current record.
    QVERIFY(action(w, "mmView_Mode_View")->isChecked());
    QCOMPARE(f.currentRow(), 0);

    for (qsizetype i = 0; i < steps.size(); ++i) {
        // Taken before each key, so each step is checked by itself.
        const int before = spy.count;
        WindowFixture::key(steps.at(i) == u'+' ? Qt::Key_Down : Qt::Key_Up, modifiers);
        QVERIFY2(f.currentRow() == rows.at(i), qPrintable(QStringLiteral("step %1").arg(i)));
        QVERIFY2((spy.count > before) == passed.at(i), qPrintable(QStringLiteral("step %1").arg(i)));
    }
}

void TestSearchKeys::upAndDownPassOnWithoutRecords()
{
    {
        // A single record: Down is taken once, moves nothing and sets the end
        // flag; its move cleared the beginning flag, so Up is taken once too.
        WindowFixture f(threeRecords());
        TZvonbukForm &w = f.window();
        PassedKeys spy(w);
        WindowFixture::type(QStringLiteral("ПЕТ"));
        // "ПЕТ" leaves a single record.
        QTest::mouseClick(part<platform::ClickLabel>(w, "Label1"), Qt::LeftButton);
        QCOMPARE(dataSet(w).rowCount(), 1);
        WindowFixture::key(Qt::Key_Down);
        QCOMPARE(spy.count, 0);
        QVERIFY(dataSet(w).eof());
        WindowFixture::key(Qt::Key_Down);
        QCOMPARE(spy.count, 1);
        WindowFixture::key(Qt::Key_Up);
        QCOMPARE(spy.count, 1);
        QVERIFY(dataSet(w).bof());
        WindowFixture::key(Qt::Key_Up);
        QCOMPARE(spy.count, 2);
        QCOMPARE(f.currentRow(), 0);

        // No record passes.
        ::field(w, 0)->setText(QStringLiteral("Я"));
        QTest::mouseClick(part<platform::ClickLabel>(w, "Label1"), Qt::LeftButton);
        WindowFixture::key(Qt::Key_Down);
        WindowFixture::key(Qt::Key_Up);
        QCOMPARE(spy.count, 4);

        // Edit mode: the keys never move the record.
        ::field(w, 0)->clear();
        QTest::mouseClick(part<platform::ClickLabel>(w, "Label1"), Qt::LeftButton);
        // In edit mode both Downs pass on (4 to 6) and the record stays at row 0.
        action(w, "mmView_Mode_Edit")->setChecked(true);
        QVERIFY(!action(w, "mmView_Mode_View")->isChecked());
        WindowFixture::key(Qt::Key_Down);
        WindowFixture::key(Qt::Key_Down);
        QCOMPARE(f.currentRow(), 0);
        QCOMPARE(spy.count, 6);
        QCOMPARE(f.messages().count(), 0);
    }
    {
        // On a closed data set both keys pass on and show no error.
        WindowFixture f(threeRecords(), WindowFixture::Table::Closed);
        PassedKeys spy(f.window());
        WindowFixture::key(Qt::Key_Down);
        WindowFixture::key(Qt::Key_Up);
        QCOMPARE(spy.count, 2);
        QCOMPARE(f.messages().count(), 0);
    }
}

void TestSearchKeys::downPostsAPendingEditFirst()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    engine::DataSet &table = dataSet(w);
    // Puts the current record into Edit state before the key.
    table.setFieldText(table.findField("Nsa_famili"), "ЯКОВЛЕВ");

    // Down posts the edit and then moves to row 1.
    WindowFixture::key(Qt::Key_Down);

    QCOMPARE(table.state(), engine::DataSetState::Browse);
    QVERIFY(table.changedSinceOpen());
    QCOMPARE(f.currentRow(), 1);
    QCOMPARE(f.column("Nsa_famili").first(), QStringLiteral("ЯКОВЛЕВ"));
}

void TestSearchKeys::escapeClosesTheWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("editMode");

    QTest::newRow("Escape") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::NoModifier) << QString() << false;
    QTest::newRow("Escape in edit mode") << int(Qt::Key_Escape) << Qt::KeyboardModifiers(Qt::NoModifier)
                                         << QString() << true;
    // The key event carries the character 27, which closes the window like Escape.
    QTest::newRow("Ctrl+[ types 27") << int(Qt::Key_BracketLeft) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                     << QStringLiteral("\x1b") << false;
}

void TestSearchKeys::escapeClosesTheWindow()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, text);
    QFETCH(bool, editMode);
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    fillFields(w);
    action(w, "mmView_Mode_Edit")->setChecked(editMode);
    ::field(w, 3)->setFocus(Qt::TabFocusReason);
    // The window's ini file is looked up ignoring case; the check is whether the InstantSearch key
    // was written to it.
    const auto savedSettings = [&] {
        QFile file(platform::resolvePathIgnoringCase(w.iniFileName()));
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("InstantSearch=");
    };
    // Nothing is saved before the window closes.
    QVERIFY(!savedSettings());

    if (text.isEmpty())
        WindowFixture::key(key, modifiers);
    else
        WindowFixture::keyWithText(key, modifiers, text);

    QVERIFY(!w.isVisible());
    QVERIFY(savedSettings()); // the close handler saved the settings
    QCOMPARE(f.messages().count(), 0);
}

void TestSearchKeys::mouseClickPutsTheCaretAtTheClick()
{
    WindowFixture f(threeRecords());
    TZvonbukForm &w = f.window();
    platform::Edit *field = ::field(w, 2);
    field->setText(QStringLiteral("ЛЕНИНА"));

    // A click near the right edge puts the caret after the last character (6) without selecting.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() - 4, field->height() / 2));
    QCOMPARE(f.focus(), field);
    QVERIFY(!field->hasSelectedText());
    QCOMPARE(field->cursorPosition(), 6);

    // Field 0 is clicked first, so the next click enters field 2 again by mouse.
    QTest::mouseClick(::field(w, 0), Qt::LeftButton);
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(3, field->height() / 2));
    QVERIFY(!field->hasSelectedText());
    QCOMPARE(field->cursorPosition(), 0);

    // Entered by a key, it selects its whole text.
    WindowFixture::key(Qt::Key_Backtab, Qt::ShiftModifier);
    WindowFixture::key(Qt::Key_Tab);
    QCOMPARE(f.focus(), field);
    QCOMPARE(field->selectedText(), QStringLiteral("ЛЕНИНА"));
}

ABONIX_APP_TEST_MAIN(TestSearchKeys)
#include "tst_search_keys.moc"
