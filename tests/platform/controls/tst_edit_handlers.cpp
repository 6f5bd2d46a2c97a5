// The edit field's handlers run guarded where the field calls them: a failure
// reaches the default error handler and never unwinds through the toolkit's
// event dispatch. The test runs under a plain QApplication, which has no net
// of its own: a failure that escaped a field would leave QTest's key click as
// an exception and fail the test (and leak under LeakSanitizer).

#include "platform/controls/Edit.h"
#include "platform/core/ExceptionGuard.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using platform::Edit;

namespace {

enum class Handler { KeyDown, KeyPress, KeyUp, Exit };

// A window with the field under test and a second control to move to.
struct Window {
    QWidget window;
    Edit *field = new Edit(&window);
    QLineEdit *other = new QLineEdit(&window);

    Window()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        field->setFocus();
    }
};

} // namespace

Q_DECLARE_METATYPE(Handler)

class TestEditHandlers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void failureReachesTheErrorHandler_data();
    void failureReachesTheErrorHandler();

private:
    QStringList m_shown;
};

void TestEditHandlers::init()
{
    m_shown.clear();
    platform::setDefaultErrorHandler([this](const std::exception &e) { m_shown.append(QString::fromUtf8(e.what())); });
}

void TestEditHandlers::cleanup()
{
    platform::setDefaultErrorHandler({});
}

void TestEditHandlers::failureReachesTheErrorHandler_data()
{
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    // A failing key-down or key-press stops the key as a consumed one.
    QTest::newRow("key down") << Handler::KeyDown << true << "Table1: closed" << "";
    QTest::newRow("key press") << Handler::KeyPress << true << "Table1: closed" << "";
    QTest::newRow("key up") << Handler::KeyUp << true << "Table1: closed" << "a";
    QTest::newRow("exit") << Handler::Exit << true << "Table1: closed" << "";
    QTest::newRow("key down, not a std::exception") << Handler::KeyDown << false << "Unknown exception" << "";
    QTest::newRow("exit, not a std::exception") << Handler::Exit << false << "Unknown exception" << "";
}

void TestEditHandlers::failureReachesTheErrorHandler()
{
    QFETCH(Handler, handler);
    QFETCH(bool, standard);
    QFETCH(QString, shown);
    QFETCH(QString, text);

    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.window));
    const auto fail = [standard] {
        if (standard)
            throw std::runtime_error("Table1: closed");
        throw 42;
    };
    switch (handler) {
    case Handler::KeyDown:
        w.field->onKeyDown = [&](Edit *, quint16 &, Qt::KeyboardModifiers) { fail(); };
        break;
    case Handler::KeyPress:
        w.field->onKeyPress = [&](Edit *, QChar &) { fail(); };
        break;
    case Handler::KeyUp:
        w.field->onKeyUp = [&](Edit *, quint16 &, Qt::KeyboardModifiers) { fail(); };
        break;
    case Handler::Exit:
        w.field->onExit = [&](Edit *) { fail(); };
        break;
    }

    if (handler == Handler::Exit)
        w.other->setFocus(Qt::TabFocusReason);
    else
        QTest::keyClick(w.field, Qt::Key_A);

    QCOMPARE(m_shown, QStringList{shown});
    QCOMPARE(w.field->text(), text);
}

QTEST_MAIN(TestEditHandlers)

#include "tst_edit_handlers.moc"
