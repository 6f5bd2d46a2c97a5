#include "platform/core/KeyboardLayout.h"
#include "platform/core/XkbGroups.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>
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

private:
    XkbGroups *m_keyboard = nullptr;
};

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

QTEST_MAIN(TestKeyboardLayoutX11)
#include "tst_keyboard_layout_x11.moc"
