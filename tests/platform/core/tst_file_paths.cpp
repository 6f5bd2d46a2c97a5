/*
 * Data-driven Qt tests for three path helpers. changeFileExt replaces what follows the last dot of
 * the file name. extractFilePath keeps everything up to and including the last slash.
 * resolvePathIgnoringCase finds an existing file whose name differs from the asked one only in
 * letter case. Each _data slot fills a table of named columns, and its partner slot fetches those
 * columns and compares one call against the expected text.
 */
#include "platform/core/FilePaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;

class TestFilePaths : public QObject {
    Q_OBJECT
private slots:
    void changeExtension_data();
    void changeExtension();
    void folderPart_data();
    void folderPart();
    void resolveIgnoringCase_data();
    void resolveIgnoringCase();
};

void TestFilePaths::changeExtension_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("program") << "/opt/abonix/Abonix" << "/opt/abonix/Abonix.INI";
    QTest::newRow("with extension") << "/opt/abonix/Abonix.exe" << "/opt/abonix/Abonix.INI";
    // Only the final dot of the name counts: "tar.gz" loses just ".gz", and the dot in the folder
    // "a.b" is never taken as the start of an extension.
    QTest::newRow("last dot counts") << "/opt/a.b/Abonix.tar.gz" << "/opt/a.b/Abonix.tar.INI";
    QTest::newRow("dot in folder only") << "/opt/a.b/Abonix" << "/opt/a.b/Abonix.INI";
    QTest::newRow("relative") << "Abonix.exe" << "Abonix.INI";
    QTest::newRow("trailing dot") << "/x/Abonix." << "/x/Abonix.INI";
    // An empty path still gets the new extension appended, giving ".INI" alone.
    QTest::newRow("empty") << "" << ".INI";
}

void TestFilePaths::changeExtension()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(changeFileExt(path, ".INI"), expected);
}

void TestFilePaths::folderPart_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute") << "/opt/abonix/Abonix" << "/opt/abonix/";
    QTest::newRow("root") << "/Abonix" << "/";
    // A path that already ends in a slash comes back unchanged, so a folder is its own folder
    // part.
    QTest::newRow("folder") << "/opt/abonix/" << "/opt/abonix/";
    // With no slash at all the folder part is empty, not ".".
    QTest::newRow("bare name") << "Abonix" << "";
}

void TestFilePaths::folderPart()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(extractFilePath(path), expected);
}

void TestFilePaths::resolveIgnoringCase_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found"); // empty: the path as asked
    QTest::newRow("exact") << QStringList{"ABONIX.INI"} << "ABONIX.INI" << "ABONIX.INI";
    QTest::newRow("lower case file") << QStringList{"abonix.ini"} << "ABONIX.INI" << "abonix.ini";
    QTest::newRow("mixed case file") << QStringList{"Abonix.Ini"} << "ABONIX.INI" << "Abonix.Ini";
    QTest::newRow("exact wins") << QStringList{"Abonix.ini", "ABONIX.INI"} << "ABONIX.INI" << "ABONIX.INI";
    // Without an exact match, the first matching name in sorted order wins, here "Abonix.ini"
    // ahead of "abonix.INI".
    QTest::newRow("first in sorted order") << QStringList{"abonix.INI", "Abonix.ini"} << "ABONIX.INI" << "Abonix.ini";
    QTest::newRow("Cyrillic") << QStringList{"настройки.ini"} << "НАСТРОЙКИ.INI" << "настройки.ini";
    // Case folding reaches beyond ASCII: upper-case Cyrillic letters, Ё included, match their
    // lower-case forms.
    QTest::newRow("Cyrillic yo") << QStringList{"ёлка.ini"} << "ЁЛКА.ini" << "ёлка.ini";
    QTest::newRow("none matches") << QStringList{"other.ini"} << "ABONIX.INI" << "";
    // The trailing slash makes the setup create a folder, and a folder whose name matches must not
    // be returned, so the path comes back as asked.
    QTest::newRow("folder of that name is no file") << QStringList{"abonix.ini/"} << "ABONIX.INI" << "";
}

void TestFilePaths::resolveIgnoringCase()
{
    QFETCH(QStringList, files);
    QFETCH(QString, asked);
    QFETCH(QString, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &name : files) {
        // Names ending in "/" become empty folders with the slash chopped off, and all other names
        // become empty files.
        if (name.endsWith('/')) {
            QVERIFY(QDir(dir.path()).mkdir(name.chopped(1)));
            continue;
        }
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Each row is checked twice: once with an absolute path inside the temporary folder, and below
    // as a relative path with that folder made current.
    const QString prefix = dir.path() + '/';
    QCOMPARE(resolvePathIgnoringCase(prefix + asked), prefix + (found.isEmpty() ? asked : found));

    // A relative path keeps its form.
    const QString current = QDir::currentPath();
    // The working directory is process-wide state, so it is set back to the saved value after the
    // relative check.
    QVERIFY(QDir::setCurrent(dir.path()));
    QCOMPARE(resolvePathIgnoringCase(asked), found.isEmpty() ? asked : found);
    QVERIFY(QDir::setCurrent(current));
}

QTEST_GUILESS_MAIN(TestFilePaths)
#include "tst_file_paths.moc"
