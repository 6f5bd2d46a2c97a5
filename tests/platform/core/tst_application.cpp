/*
 * Tests the application object: when a full stop is added to shown messages, and how failures in
 * key handlers, slots and create handlers reach an error box captioned with the title. They also
 * check that terminate and termination signals end run() with 0 without closing windows, before or
 * during the loop. MessageRecorder captures the boxes a test makes. One Application built in main
 * serves every test, and run() is entered again and again, so each test must end its loop itself.
 * The title set in initTestCase is the caption later tests expect.
 */
#include "platform/core/Application.h"
#include "platform/core/ExceptionGuard.h"
#include "platform/core/MessageRecorder.h"

#include "engine/DataSetError.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "support/Waits.h"

#include <csignal>
#include <stdexcept>

using platform::Application;
using platform::MessageRecorder;
using platform::MessageService;
using platform::MsgIcon;

namespace {

// A window that counts how often it was asked to close.
class CountingWindow : public QWidget {
public:
    // Raised by closeEvent; the tests that end the loop expect it to stay 0.
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++closeEvents;
        QWidget::closeEvent(event);
    }
};

// A widget whose key handler fails with the given text. The handler runs
// guarded where the widget calls it, as every handler of the forms does, so
// the failure never unwinds through the toolkit's frames.
class FailingWidget : public QWidget {
public:
    std::string failure;

protected:
    // The test expects guarded to hand the DataSetError to an error box rather than let it leave
    // keyPressEvent.
    void keyPressEvent(QKeyEvent *) override
    {
        platform::guarded([this] { throw engine::DataSetError(failure); });
    }
};

} // namespace

// QtTest runs these slots in the order declared, so initTestCase sets the title before any test
// reads it.
class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void fullStopRule_data();
    void fullStopRule();
    void failureInKeyHandlerShowsErrorBox();
    void failureInSlotShowsBoxAndLoopGoesOn();
    void showExceptionForCreateHandler();
    void titleAndHelpFile();
    void terminateEndsLoopWithoutClosingWindows();
    void terminateBeforeRunEndsLoopAtOnce();
    void terminateTakenByNestedLoopBeforeRun();
    void terminationSignalEndsLoopWithoutClosingWindows_data();
    void terminationSignalEndsLoopWithoutClosingWindows();
    void lastChanceReportBox();
    void helpCommandIgnoresOtherCommands();
};

void TestApplication::initTestCase()
{
    QVERIFY(Application::instance());
    Application::instance()->setTitle("Звонбук");
}

// The rows fit this rule: a full stop is added when the last character's code is above '.', as for
// letters, digits, Cyrillic and '/'. Characters below it ('!', ')', ',', '-', blank) and '.'
// itself get none, and neither does an empty message.
void TestApplication::fullStopRule_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "abc" << "abc.";
    QTest::newRow("full stop kept") << "abc." << "abc.";
    QTest::newRow("exclamation is below the full stop") << "abc!" << "abc!";
    QTest::newRow("closing parenthesis is below") << "x)" << "x)";
    QTest::newRow("comma is below") << "a," << "a,";
    QTest::newRow("hyphen is below") << "a-" << "a-";
    QTest::newRow("slash is above") << "a/" << "a/.";
    QTest::newRow("digit") << "Cannot create file abonix.cds1" << "Cannot create file abonix.cds1.";
    QTest::newRow("Cyrillic") << "Найдено" << "Найдено.";
    QTest::newRow("blank is below") << "abc " << "abc ";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("data set error")
        << "Table1: Missing data provider or data packet"
        << "Table1: Missing data provider or data packet.";
}

void TestApplication::fullStopRule()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(Application::withFullStop(message), shown);
}

// One box per failure, with the application's title as caption, the text ending in a full stop,
// the error icon, and OK as its only and default button.
void TestApplication::failureInKeyHandlerShowsErrorBox()
{
    MessageRecorder recorder;
    FailingWidget widget;
    widget.failure = "Table1: Cannot perform this operation on a closed dataset";
    QTest::keyClick(&widget, Qt::Key_A);
    QCOMPARE(recorder.count(), 1);
    const auto &m = recorder.last();
    QCOMPARE(m.caption, QString("Звонбук"));
    QCOMPARE(m.text, QString("Table1: Cannot perform this operation on a closed dataset."));
    QCOMPARE(m.icon, MsgIcon::Error);
    QCOMPARE(m.buttons, int(MessageService::OK));
    QCOMPARE(m.defaultButton, int(MessageService::OK));
}

// Both zero timers fire in queue order: the first fails inside a slot, and the second runs only if
// the loop went on after the box, then ends run().
void TestApplication::failureInSlotShowsBoxAndLoopGoesOn()
{
    MessageRecorder recorder;
    auto *app = Application::instance();
    bool ranAfterFailure = false;
    QTimer::singleShot(0, app, [] { throw std::runtime_error("Файл не найден"); });
    QTimer::singleShot(0, app, [&] {
        ranAfterFailure = true;
        app->terminate();
    });
    QCOMPARE(app->run(), 0);
    QVERIFY(ranAfterFailure);
    QCOMPARE(recorder.count(), 1);
    QCOMPARE(recorder.last().text, QString("Файл не найден."));
    QCOMPARE(recorder.last().caption, QString("Звонбук"));
}

// A failure passed in directly gets the same error box as one caught in a handler.
void TestApplication::showExceptionForCreateHandler()
{
    MessageRecorder recorder;
    Application::instance()->showException(engine::DataSetError("Table1: Missing data provider or data packet"));
    QCOMPARE(recorder.count(), 1);
    QCOMPARE(recorder.last().text, QString("Table1: Missing data provider or data packet."));
    QCOMPARE(recorder.last().icon, MsgIcon::Error);
}

// The title is kept apart from Qt's display name, which Qt would append to every window caption.
void TestApplication::titleAndHelpFile()
{
    auto *app = Application::instance();
    QCOMPARE(app->title(), QString("Звонбук"));
    // Other windows keep their captions as given ("Warning", not "Warning — Звонбук").
    QVERIFY(QGuiApplication::applicationDisplayName() != QString("Звонбук"));
    app->setHelpFile("Abonix.hlp");
    QCOMPARE(app->helpFile(), QString("Abonix.hlp"));
}

// terminated() is true right after the call but false once run() has returned, so the request ends
// one loop only.
void TestApplication::terminateEndsLoopWithoutClosingWindows()
{
    auto *app = Application::instance();
    CountingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, testsupport::waitLimit(5000)));
    bool terminatedAfterCall = false;
    bool loopRanOn = false;
    QTimer::singleShot(0, app, [&] {
        app->terminate();
        terminatedAfterCall = app->terminated();
    });
    // Queued before the request: handled before the loop ends.
    QTimer::singleShot(0, app, [&] { loopRanOn = true; });
    QCOMPARE(app->run(), 0);
    QVERIFY(terminatedAfterCall);
    QVERIFY(loopRanOn);
    QVERIFY(!app->terminated());
    QVERIFY(window.isVisible());
    QCOMPARE(window.closeEvents, 0);
}

// A request made before run() ends the loop at once, still returning 0.
void TestApplication::terminateBeforeRunEndsLoopAtOnce()
{
    auto *app = Application::instance();
    CountingWindow window;
    window.show();
    app->terminate();
    QCOMPARE(app->run(), 0);
    QVERIFY(window.isVisible());
    QCOMPARE(window.closeEvents, 0);
}

void TestApplication::terminateTakenByNestedLoopBeforeRun()
{
    // Told to end while a message box of the start-up runs its own loop:
    // that loop ends, and so does the main loop at once.
    auto *app = Application::instance();
    CountingWindow window;
    window.show();
    app->terminate();
    // The pending request ends this loop with 0 and is then still in force for run().
    QEventLoop nested;
    QCOMPARE(nested.exec(), 0);
    bool loopRan = false;
    QTimer guard; // ends the loop should it run after all
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, app, [&] {
        loopRan = true;
        app->terminate();
    });
    // If run() entered its loop, this timer would fire, set loopRan and end it.
    guard.start(0);
    QCOMPARE(app->run(), 0);
    QVERIFY(!loopRan);
    QVERIFY(window.isVisible());
    QCOMPARE(window.closeEvents, 0);
}

void TestApplication::terminationSignalEndsLoopWithoutClosingWindows_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// The raised signal must end run() with 0 through the application's handlers, leaving the window
// open.
void TestApplication::terminationSignalEndsLoopWithoutClosingWindows()
{
    QFETCH(int, signalNumber);
    auto *app = Application::instance();
    CountingWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, testsupport::waitLimit(5000)));
    // No request may be left over from an earlier test, or run() would end without the signal.
    QVERIFY(!app->terminated());
    bool raised = false;
    QTimer::singleShot(0, app, [&] {
        raised = true;
        std::raise(signalNumber);
    });
    QCOMPARE(app->run(), 0);
    QVERIFY(raised);
    QVERIFY(window.isVisible());
    QCOMPARE(window.closeEvents, 0);
}

// The last-chance box uses a fixed caption instead of the title and adds no full stop to the text.
void TestApplication::lastChanceReportBox()
{
    MessageRecorder recorder;
    Application::lastChanceReport("Cannot create file /nowhere/abonix.xml");
    QCOMPARE(recorder.count(), 1);
    QCOMPARE(recorder.last().caption, QString("Application Error"));
    QCOMPARE(recorder.last().text, QString("Cannot create file /nowhere/abonix.xml"));
    QCOMPARE(recorder.last().icon, MsgIcon::Error);
    QCOMPARE(recorder.last().buttons, int(MessageService::OK));
}

void TestApplication::helpCommandIgnoresOtherCommands()
{
    QVERIFY(!Application::instance()->helpCommand(0x0003 /* HELP_CONTEXT */, 1));
}

// The Application exists before qExec runs, so Application::instance() is set in initTestCase.
int main(int argc, char **argv)
{
    Application app(argc, argv);
    TestApplication test;
    // QtTest would take SIGTERM and SIGHUP for its crash report; here they
    // must reach the application's own handlers.
    QStringList args = QCoreApplication::arguments();
    // Placed after the program name, where QtTest reads its options.
    args.insert(1, QStringLiteral("-nocrashhandler"));
    return QTest::qExec(&test, args);
}

#include "tst_application.moc"
