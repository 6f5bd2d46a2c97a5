// The print command on the real main window: the conditions it copies, the
// preview it opens over Table1, and the focus it takes back.

#include "AppTestMain.h"
#include "WindowFixture.h"

#include "engine/DataSet.h"
#include "platform/controls/Edit.h"
#include "platform/grid/DBGrid.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Report.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportElement.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <functional>

using platform::PreviewWindow;

namespace {

// The fixture of the running test: the program's parts as the program block makes them.
std::unique_ptr<WindowFixture> fixture;

platform::Report &report()
{
    return *part<platform::Report>(fixture->reportForm(), "QuickRep1");
}

platform::ReportElement &label(const char *name)
{
    return *part<platform::ReportElement>(fixture->reportForm(), name);
}

QList<DirectoryRecord> directory(int count)
{
    QList<DirectoryRecord> records;
    for (int i = 1; i <= count; ++i)
        records.append({(i % 2 ? QStringLiteral("ИВАНОВ") : QStringLiteral("ПЕТРОВ")) + QString::number(i),
                        QStringLiteral("И.И."), QStringLiteral("ЛЕНИНА"), QString::number(i),
                        QString::number(i + 100), QString::number(200000 + i), QString()});
    return records;
}

PreviewWindow *preview()
{
    return report().previewWindow();
}

int openPreviews()
{
    int count = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        count += qobject_cast<PreviewWindow *>(widget) && widget->isVisible();
    return count;
}

// Gives the print command by its menu item; `body` runs once the preview
// window is open, and the window is closed after it unless the body did.
void printCommand(TZvonbukForm &window, const std::function<void()> &body)
{
    QTimer::singleShot(0, &window, [body] {
        body();
        if (preview())
            preview()->close();
    });
    action(window, "mmFile_Preview")->trigger();
}

} // namespace

class TestPrintCommand : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void conditionsCopiedInOrder_data();
    void conditionsCopiedInOrder();
    void previewOfTheSearchResult();
    void reportPrintsOnlyWhatPassesAfterAnEditInTheGrid();
    void closedTable1GivesTheEmptyReport();
    void ctrlPWhilePreviewIsOpen();
    void focusComesBack();
    void exitEndsTheWait(); // last: the application stays told to end

private:
    std::unique_ptr<WindowFixture> &m_fixture = fixture;
    void start(int records, WindowFixture::Table table = WindowFixture::Table::Open)
    {
        m_fixture = std::make_unique<WindowFixture>(directory(records), table);
    }
    QList<platform::Edit *> fields() const
    {
        const TZvonbukForm &w = m_fixture->window();
        return {::field(w, 0), ::field(w, 1), ::field(w, 2), ::field(w, 3),
                ::field(w, 4),   ::field(w, 5),   ::field(w, 6)};
    }
    QList<platform::ReportElement *> labels() const
    {
        return {&label("FamiliFilter_QRLabel"), &label("InitsiFilter_QRLabel"), &label("StreetFilter_QRLabel"),
                &label("HomeFilter_QRLabel"),   &label("RoomFilter_QRLabel"),   &label("TeleFilter_QRLabel"),
                &label("PrimFilter_QRLabel")};
    }
};

void TestPrintCommand::cleanup()
{
    m_fixture.reset();
}

void TestPrintCommand::conditionsCopiedInOrder_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("all seven") << QStringList{"ИВАН*", "И.", "ЛЕН", "12", "3А", "2000", "ДРУГ"};
    QTest::newRow("all empty") << QStringList{"", "", "", "", "", "", ""};
    QTest::newRow("some") << QStringList{"", "", " ЛЕН ", "", "", "", "Ж"};
}

void TestPrintCommand::conditionsCopiedInOrder()
{
    QFETCH(QStringList, texts);
    start(3);
    for (int i = 0; i < 7; ++i)
        fields()[i]->setText(texts[i]);
    QStringList captions;
    printCommand(m_fixture->window(), [&] {
        QVERIFY(preview());
        for (platform::ReportElement *label : labels())
            captions << label->caption();
    });
    QCOMPARE(captions, texts);
    // The house field goes to the house label, the flat field to the flat label.
    QCOMPARE(label("HomeFilter_QRLabel").caption(), ::field(m_fixture->window(), 3)->text());
    QCOMPARE(label("RoomFilter_QRLabel").caption(), ::field(m_fixture->window(), 4)->text());
}

void TestPrintCommand::previewOfTheSearchResult()
{
    start(100);
    TZvonbukForm &w = m_fixture->window();
    ::field(w, 0)->setText(QStringLiteral("ИВАНОВ"));
    w.Label1Click(); // the search: 50 records pass
    ::field(w, 0)->setText(QStringLiteral("ПЕТРОВ")); // typed, not searched
    int pages = 0;
    QString firstSurname;
    printCommand(w, [&] {
        QTRY_VERIFY(preview()->action(QStringLiteral("Print"))->isEnabled());
        pages = preview()->pageCount();
        const auto &document = *preview()->document();
        firstSurname = document.text(document.band(0, 1), 0);
    });
    QCOMPARE(pages, 2);
    QCOMPARE(firstSurname, QStringLiteral("ИВАНОВ1"));
    QCOMPARE(label("FamiliFilter_QRLabel").caption(), QStringLiteral("ПЕТРОВ"));
    QCOMPARE(m_fixture->current("Nsa_famili"), QStringLiteral("ИВАНОВ99")); // the last one passing
    QTRY_VERIFY(!preview());
}

// After the search, one record is changed in the grid and posted, another is
// still being typed when the print command is given: both are posted, the
// grid keeps showing the first, and the report prints neither, since neither
// passes any longer.
void TestPrintCommand::reportPrintsOnlyWhatPassesAfterAnEditInTheGrid()
{
    start(6);
    TZvonbukForm &w = m_fixture->window();
    WindowFixture::type(QStringLiteral("ИВАНОВ"));
    WindowFixture::key(Qt::Key_Return);
    QCOMPARE(m_fixture->column("Nsa_famili"), (QStringList{"ИВАНОВ1", "ИВАНОВ3", "ИВАНОВ5"}));
    action(w, "mmView_Mode_Edit")->trigger();
    WindowFixture::type(QStringLiteral("СИДОРОВ1"));
    WindowFixture::key(Qt::Key_Down);
    WindowFixture::type(QStringLiteral("ПЕТРОВ3"));
    QVERIFY(part<platform::DBGrid>(w, "DBGrid1")->cellEditor());

    QStringList printed;
    printCommand(w, [&] {
        QTRY_VERIFY(preview()->action(QStringLiteral("Print"))->isEnabled());
        const auto &document = *preview()->document();
        for (int i = 1; i + 1 < document.bandCount(0); ++i)
            printed << document.text(document.band(0, i), 0);
    });
    QCOMPARE(printed, QStringList{"ИВАНОВ5"});
    QCOMPARE(dataSet(w).state(), engine::DataSetState::Browse);
    QCOMPARE(m_fixture->column("Nsa_famili"), QStringList{"ИВАНОВ5"});

    dataSet(w).close(); // as at the end of the program
    engine::DataSet saved("Check");
    saved.setFileName(m_fixture->dataPath().toStdString());
    saved.open();
    QStringList surnames;
    for (int row = 0; row < saved.rowCount(); ++row)
        surnames << QString::fromStdString(std::string(saved.text(row, saved.fieldIndex("Nsa_famili"))));
    QCOMPARE(surnames, (QStringList{"СИДОРОВ1", "ПЕТРОВ2", "ПЕТРОВ3", "ПЕТРОВ4", "ИВАНОВ5", "ПЕТРОВ6"}));
}

void TestPrintCommand::closedTable1GivesTheEmptyReport()
{
    start(5, WindowFixture::Table::Closed);
    int pages = -1;
    printCommand(m_fixture->window(), [&] {
        QTRY_VERIFY(preview()->action(QStringLiteral("Print"))->isEnabled());
        pages = preview()->pageCount();
    });
    QCOMPARE(pages, 1);
    QCOMPARE(m_fixture->messages().count(), 0);
}

void TestPrintCommand::ctrlPWhilePreviewIsOpen()
{
    start(100);
    TZvonbukForm &w = m_fixture->window();
    ::field(w, 0)->setText(QStringLiteral("ПЕРВЫЙ"));
    bool done = false;
    printCommand(w, [&] {
        PreviewWindow *window = preview();
        QTRY_VERIFY(window->action(QStringLiteral("Print"))->isEnabled());
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const int pages = window->pageCount();

        ::field(w, 0)->setText(QStringLiteral("ВТОРОЙ"));
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
        // Only the labels change; the main window comes forward.
        QCOMPARE(label("FamiliFilter_QRLabel").caption(), QStringLiteral("ВТОРОЙ"));
        QCOMPARE(openPreviews(), 1);
        QCOMPARE(preview(), window);
        QCOMPARE(window->pageCount(), pages);
        QTRY_VERIFY(w.isActiveWindow());
        done = true;
    });
    QVERIFY(done);
}

void TestPrintCommand::focusComesBack()
{
    start(10);
    TZvonbukForm &w = m_fixture->window();
    ::field(w, 2)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), ::field(w, 2));
    printCommand(w, [&] {
        PreviewWindow *window = preview();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->close(); // before the run is complete, maybe
    });
    QVERIFY(!report().isRunning());
    QTRY_VERIFY(w.isActiveWindow());
    QCOMPARE(QApplication::focusWidget(), ::field(w, 2));
    QCOMPARE(openPreviews(), 0);
}

void TestPrintCommand::exitEndsTheWait()
{
    start(10);
    TZvonbukForm &w = m_fixture->window();
    bool returned = false;
    QTimer::singleShot(0, &w, [&] {
        QVERIFY(preview());
        action(w, "mmFile_Exit")->trigger();
    });
    action(w, "mmFile_Preview")->trigger();
    returned = true;
    QVERIFY(returned);
    // The program ends; the report form takes its window with it.
    QVERIFY(preview());
    m_fixture.reset();
    QCOMPARE(openPreviews(), 0);
}

ABONIX_APP_TEST_MAIN(TestPrintCommand)
#include "tst_print_command.moc"
