/*
 * Tests the keyboard layout layer on the offscreen platform, where there are no keyboard groups,
 * and its table between language identifiers and layout names. ActivateKeyboardLayout stores the
 * handle it is given and returns the one in force before; GetKeyboardLayout reads the stored
 * handle back. Slots share that process-wide handle, so each reads it first instead of assuming a
 * value. The exception is startsWithUsEnglish, which depends on running before any activation.
 */
#include "platform/core/KeyboardLayout.h"

#include <QGuiApplication>
#include <QTest>

using namespace platform;

// Where the system offers no keyboard groups (offscreen, Wayland), the
// layer keeps the handle for the process.
class TestKeyboardLayout : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void startsWithUsEnglish();
    void activateKeepsTheHandle_data();
    void activateKeepsTheHandle();
    void previousAndNextKeepTheHandle();
    void languageTable_data();
    void languageTable();
};

void TestKeyboardLayout::initTestCase()
{
    // Every slot below holds only where there are no keyboard groups, so a failure here stops the
    // whole run on any other platform.
    QCOMPARE(QGuiApplication::platformName(), QString("offscreen"));
}

void TestKeyboardLayout::startsWithUsEnglish()
{
    QCOMPARE(GetKeyboardLayout(0), quint32(0x04090409));
}

void TestKeyboardLayout::activateKeepsTheHandle_data()
{
    QTest::addColumn<qint32>("setting"); // as the settings file holds it
    QTest::newRow("Russian") << qint32(68748313);
    QTest::newRow("US English") << qint32(0x04090409);
    // A handle with the top bit set, stored as a negative qint32, must come back with the same
    // bits.
    QTest::newRow("top bit set") << qint32(-268303351); // 0xF0020409
    // Even a handle that names no known layout is kept.
    QTest::newRow("no such layout") << qint32(0x12345678);
}

void TestKeyboardLayout::activateKeepsTheHandle()
{
    QFETCH(qint32, setting);
    const quint32 before = GetKeyboardLayout(0);
    QCOMPARE(ActivateKeyboardLayout(quint32(setting), 0), before);
    QCOMPARE(GetKeyboardLayout(0), quint32(setting));
    // Reading back as qint32 shows that the handle survives the trip through a signed settings
    // value.
    QCOMPARE(qint32(GetKeyboardLayout(0)), setting);
}

void TestKeyboardLayout::previousAndNextKeepTheHandle()
{
    ActivateKeyboardLayout(0x04190419, 0);
    // With no groups to step through, HKL_NEXT and HKL_PREV return the current handle and change
    // nothing.
    QCOMPARE(ActivateKeyboardLayout(HKL_NEXT, 0), quint32(0x04190419));
    QCOMPARE(GetKeyboardLayout(0), quint32(0x04190419));
    QCOMPARE(ActivateKeyboardLayout(HKL_PREV, 0), quint32(0x04190419));
    QCOMPARE(GetKeyboardLayout(0), quint32(0x04190419));
}

void TestKeyboardLayout::languageTable_data()
{
    QTest::addColumn<int>("langId");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("backTo"); // the language the layout names
    QTest::newRow("Russian") << 0x0419 << "ru" << 0x0419;
    QTest::newRow("US English") << 0x0409 << "us" << 0x0409;
    QTest::newRow("British English") << 0x0809 << "gb" << 0x0809;
    QTest::newRow("German") << 0x0407 << "de" << 0x0407;
    QTest::newRow("French") << 0x040C << "fr" << 0x040C;
    QTest::newRow("Ukrainian") << 0x0422 << "ua" << 0x0422;
    QTest::newRow("Belarusian") << 0x0423 << "by" << 0x0423;
    // Several identifiers can share one layout name; the reverse lookup then gives a single
    // identifier, here not the one asked for.
    QTest::newRow("Spanish, second identifier") << 0x040A << "es" << 0x0C0A;
    // An unknown identifier gives an empty name, and an empty name maps back to 0.
    QTest::newRow("unknown") << 0x1234 << "" << 0;
}

void TestKeyboardLayout::languageTable()
{
    QFETCH(int, langId);
    QFETCH(QString, layout);
    QFETCH(int, backTo);
    QCOMPARE(layoutForLanguage(quint16(langId)), layout);
    QCOMPARE(int(languageForLayout(layout)), backTo);
}

QTEST_MAIN(TestKeyboardLayout)
#include "tst_keyboard_layout.moc"
