#include "platform/core/KeyboardLayout.h"
#include "platform/core/XkbGroups.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>

using namespace platform;

// The layer on a real X server: handles select the XKB groups of their
// languages. Runs on a virtual display with the layouts "us,ru".
class TestKeyboardLayoutX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void activateSelectsTheGroupOfTheLanguage_data();
    void activateSelectsTheGroupOfTheLanguage();
    void previousAndNextStepThroughTheGroups();
    void handleWithoutGroupChangesNothing_data();
    void handleWithoutGroupChangesNothing();
    void groupsFoundWithoutTheRulesNames();
    // From here on a window of the program has been active.
    void layoutIsTheProgramsWhileItIsActive();
    void userGroupComesBackWhenTheLoopEnds(); // last: ends a message loop

private:
    XkbGroups *m_keyboard = nullptr;
};

namespace {

constexpr quint32 Russian = 0x04190419;
constexpr quint32 English = 0x04090409;

// Another X client, which moves the keyboard focus as a window manager does
// for the user's clicks: to a window of its own (another program) or to one
// of the program's.
class OtherClient {
public:
    OtherClient() : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~OtherClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool takeFocus() { return focus(m_window); }
    bool activate(QWidget &window)
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window, 10000) && focus(window.winId())
               && QTest::qWaitForWindowActive(&window, 10000);
    }

private:
    bool focus(Window window)
    {
        if (!m_display)
            return false;
        XWindowAttributes attributes{};
        for (int i = 0; i < 500; ++i) {
            XGetWindowAttributes(m_display, window, &attributes);
            if (attributes.map_state == IsViewable)
                break;
            QTest::qWait(10);
        }
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        return attributes.map_state == IsViewable;
    }

    Display *m_display;
    Window m_window = 0;
};

} // namespace

void TestKeyboardLayoutX11::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("No X display.");
    QProcess setxkbmap;
    setxkbmap.start("setxkbmap", {"-layout", "us,ru"});
    if (!setxkbmap.waitForFinished() || setxkbmap.exitStatus() != QProcess::NormalExit
        || setxkbmap.exitCode() != 0)
        QSKIP("setxkbmap is not available.");
    m_keyboard = XkbGroups::instance();
    QVERIFY(m_keyboard);
    QCOMPARE(m_keyboard->layouts(), (QStringList{"us", "ru"}));
}

// The program's layout is in force while a window of the program is active;
// the user's group is given back while it is not, and each side keeps the
// switches made while it was in force.
void TestKeyboardLayoutX11::layoutIsTheProgramsWhileItIsActive()
{
    m_keyboard->lockGroup(0); // the user types in English
    QCOMPARE(ActivateKeyboardLayout(Russian, 0), English);
    QCOMPARE(m_keyboard->activeGroup(), 1); // at start-up, before the window shows

    QWidget window;
    OtherClient other;
    QVERIFY(other.activate(window));
    QCOMPARE(m_keyboard->activeGroup(), 1);

    QVERIFY(other.takeFocus());
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationInactive, 10000);
    QCOMPARE(m_keyboard->activeGroup(), 0);       // the user's group is back
    QCOMPARE(GetKeyboardLayout(0), Russian);      // the program's is kept

    m_keyboard->lockGroup(1); // the user switches to Russian elsewhere
    QVERIFY(other.activate(window));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, 10000);
    QCOMPARE(m_keyboard->activeGroup(), 1);

    m_keyboard->lockGroup(0); // and to English inside the program
    QCOMPARE(GetKeyboardLayout(0), English);
    QVERIFY(other.takeFocus());
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationInactive, 10000);
    QCOMPARE(m_keyboard->activeGroup(), 1);  // the user's Russian
    QCOMPARE(GetKeyboardLayout(0), English); // the program's English, saved at close

    // An activation while another program is active waits for the program's turn.
    QCOMPARE(ActivateKeyboardLayout(Russian, 0), English);
    QCOMPARE(m_keyboard->activeGroup(), 1);
    m_keyboard->lockGroup(0);
    QCOMPARE(m_keyboard->activeGroup(), 0);
    QVERIFY(other.activate(window));
    QTRY_COMPARE_WITH_TIMEOUT(m_keyboard->activeGroup(), 1, 10000);
    QCOMPARE(GetKeyboardLayout(0), Russian);
}

void TestKeyboardLayoutX11::activateSelectsTheGroupOfTheLanguage_data()
{
    QTest::addColumn<quint32>("hkl");
    QTest::addColumn<int>("group");
    QTest::addColumn<quint32>("reads");
    QTest::newRow("Russian") << quint32(0x04190419) << 1 << quint32(0x04190419);
    QTest::newRow("US English") << quint32(0x04090409) << 0 << quint32(0x04090409);
    QTest::newRow("Russian, another layout of it") << quint32(0xF0120419) << 1 << quint32(0x04190419);
}

void TestKeyboardLayoutX11::activateSelectsTheGroupOfTheLanguage()
{
    QFETCH(quint32, hkl);
    QFETCH(int, group);
    QFETCH(quint32, reads);
    m_keyboard->lockGroup(group == 0 ? 1 : 0);
    const quint32 before = GetKeyboardLayout(0);
    QCOMPARE(ActivateKeyboardLayout(hkl, 0), before);
    QCOMPARE(m_keyboard->activeGroup(), group);
    QCOMPARE(GetKeyboardLayout(0), reads);
}

void TestKeyboardLayoutX11::previousAndNextStepThroughTheGroups()
{
    ActivateKeyboardLayout(0x04090409, 0);
    ActivateKeyboardLayout(HKL_NEXT, 0);
    QCOMPARE(GetKeyboardLayout(0), quint32(0x04190419));
    ActivateKeyboardLayout(HKL_NEXT, 0); // wraps round
    QCOMPARE(GetKeyboardLayout(0), quint32(0x04090409));
    ActivateKeyboardLayout(HKL_PREV, 0); // wraps back
    QCOMPARE(GetKeyboardLayout(0), quint32(0x04190419));
    ActivateKeyboardLayout(HKL_PREV, 0);
    QCOMPARE(GetKeyboardLayout(0), quint32(0x04090409));
}

void TestKeyboardLayoutX11::handleWithoutGroupChangesNothing_data()
{
    QTest::addColumn<quint32>("hkl");
    QTest::newRow("German, not configured") << quint32(0x04070407);
    QTest::newRow("unknown language") << quint32(0x12345678);
}

void TestKeyboardLayoutX11::handleWithoutGroupChangesNothing()
{
    QFETCH(quint32, hkl);
    ActivateKeyboardLayout(0x04190419, 0);
    QCOMPARE(ActivateKeyboardLayout(hkl, 0), quint32(0));
    QCOMPARE(m_keyboard->activeGroup(), 1);
    QCOMPARE(GetKeyboardLayout(0), quint32(0x04190419));
}

void TestKeyboardLayoutX11::groupsFoundWithoutTheRulesNames()
{
    // Some sessions leave no layout list on the root window; the keymap's
    // own symbols name the groups then.
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        QSKIP("Qt runs without Xlib.");
    Display *display = x11->display();
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_XKB_RULES_NAMES", False));
    XSync(display, False);
    QCOMPARE(m_keyboard->layouts(), (QStringList{"us", "ru"}));
    ActivateKeyboardLayout(0x04090409, 0);
    ActivateKeyboardLayout(0x04190419, 0);
    QCOMPARE(m_keyboard->activeGroup(), 1);
}

// At exit the user's group comes back; the program's layout is the one read.
void TestKeyboardLayoutX11::userGroupComesBackWhenTheLoopEnds()
{
    QWidget window;
    OtherClient other;
    QVERIFY(other.activate(window));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::applicationState(), Qt::ApplicationActive, 10000);
    ActivateKeyboardLayout(English, 0);
    // The user's group was the one before the program first took the keyboard.
    QCOMPARE(m_keyboard->activeGroup(), 0);
    ActivateKeyboardLayout(Russian, 0);
    QCOMPARE(m_keyboard->activeGroup(), 1);

    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QCOMPARE(m_keyboard->activeGroup(), 0);
    QCOMPARE(GetKeyboardLayout(0), Russian);
}

QTEST_MAIN(TestKeyboardLayoutX11)
#include "tst_keyboard_layout_x11.moc"
