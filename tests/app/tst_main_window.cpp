// The main window's start-up, settings file, layout, menu shortcuts and ends,
// each on a program placed in a temporary folder with its own settings file.

#include "AppTestMain.h"
#include "WindowFixture.h"

#include "engine/DataSet.h"
#include "platform/controls/ClickLabel.h"
#include "platform/controls/Edit.h"
#include "platform/controls/VirtualKeys.h"
#include "platform/core/FilePaths.h"
#include "platform/core/KeyboardLayout.h"
#include "platform/core/MessageRecorder.h"
#include "platform/grid/DBGrid.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLabel>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Caption that the tests expect on the data set's error box; settingsAreRead allows boxes with
// this caption and no others.
const QString ErrorCaption = QStringLiteral("Звонбук");
const QString HelpLine = QStringLiteral("Нажмите F1 для вызова справки");
// Held for the warning shown when settings can't be loaded; settingsAreRead expects no box with
// any caption other than ErrorCaption, even for a missing or odd file.
const QString LoadWarning = QStringLiteral("Не могу загрузить настройки!\r\nИспользую настройки по умолчанию.");
const QString SaveWarning = QStringLiteral("Не могу сохранить настройки!");
// The layout that start-up activates when the settings give no valid layout, as the
// settingsAreRead rows show.
constexpr quint32 Russian = 0x04190419;

// Yields an empty array when the file can't be opened, so a missing file reads the same as an
// empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A program "Abonix" in a folder of its own: its settings, its data file and
// its main window, built as the program block builds it.
class Program {
public:
    // Points the platform's program path at a file named programName inside the temporary folder,
    // so the settings file is looked for and written beside it.
    explicit Program(const QString &programName = QStringLiteral("Abonix"))
    {
        platform::setProgramFilePathForTesting(m_dir.filePath(programName));
    }
    // Destroys the window while the test program path is still in force, then clears that override
    // so it can't carry into the next test.
    ~Program()
    {
        m_window.reset();
        platform::setProgramFilePathForTesting({});
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    void writeSettings(const QByteArray &text) { writeFile(path(QStringLiteral("ABONIX.INI")), text); }
    void writeDirectory(const QString &name = QStringLiteral("abonix.xml"))
    {
        WindowFixture::writeDataFile(path(name), {{"ИВАНОВ", "И.И.", "ЛЕНИНА", "1", "2", "1234567", ""},
                                                  {"ПЕТРОВ", "П.П.", "МИРА", "3", "4", "7654321", "заметка"}});
    }

    // Builds a new window on the shared data set; calling it again replaces the earlier window,
    // which negativeLayoutHandleRoundTrips uses to restart.
    TZvonbukForm &start()
    {
        m_window = std::make_unique<TZvonbukForm>(m_directory);
        return *m_window;
    }
    // Starts the window if needed, then waits until it is active so that focus and key tests have
    // a window that takes input.
    TZvonbukForm &show()
    {
        if (!m_window)
            start();
        m_window->show();
        m_window->activateWindow();
        // QVERIFY returns from the function it is written in, so it sits in a lambda to be usable
        // in a method that returns a reference.
        [&] { QVERIFY(QTest::qWaitForWindowActive(m_window.get())); }();
        return *m_window;
    }
    TZvonbukForm &window() { return *m_window; }
    platform::MessageRecorder &messages() { return m_messages; }

private:
    QTemporaryDir m_dir;
    // The tests read the boxes raised during start-up and close through this, clearing it when
    // only later boxes matter.
    platform::MessageRecorder m_messages;
    // Declared before m_window, so it is built before the window and outlives it. Its name starts
    // the open-failure text "Table1: …".
    engine::DataSet m_directory{"Table1"};
    // Declared last, so it is destroyed first of the members.
    std::unique_ptr<TZvonbukForm> m_window;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void settingsAreRead_data();
    void settingsAreRead();
    void closingSavesTwoSettingsAndKeepsTheRest();
    void negativeLayoutHandleRoundTrips();
    void settingsNamedAfterTheProgramInAnyCase();
    void unwritableSavePathWarnsOnce();
    void settingsOfAnInstalledCopy_data();
    void settingsOfAnInstalledCopy();
    void exitCommandSavesNothing();
    void readmeConfigurationStartsTheProgram();
    void openingFailuresShowTheirBox_data();
    void openingFailuresShowTheirBox();
    void layoutAsLaidOut();
    void tabRingSkipsGridAndBar();
    void menuShortcutsComeFirst_data();
    void menuShortcutsComeFirst();
    void searchFieldMenuKeepsTheDefaultPalette_data();
    void searchFieldMenuKeepsTheDefaultPalette();
};

// The table of settings: what the file holds and what start-up applies.
void TestMainWindow::settingsAreRead_data()
{
    // Each row gives the settings file's bytes and what start-up should apply from them.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<bool>("instantSearch");
    QTest::addColumn<quint32>("layout");

    // With no file there is no table name, instant search is off and the layout falls back to
    // Russian.
    QTest::newRow("no file") << QByteArray() << "" << false << Russian;
    QTest::newRow("only TableName") << QByteArray("[Data]\r\nTableName=dir.cds\r\n") << "dir.cds" << false << Russian;
    // Decimal 67699721 is 0x04090409, so the decimal and both hex forms give the same handle.
    QTest::newRow("decimal") << QByteArray("[Options]\nInstantSearch=1\n[Keyboard]\nLayout=67699721\n") << ""
                             << true << quint32(0x04090409);
    QTest::newRow("hex 0x") << QByteArray("[Keyboard]\nLayout=0x04090409\n") << "" << false << quint32(0x04090409);
    QTest::newRow("hex $") << QByteArray("[Keyboard]\nLayout=$04090409\n") << "" << false << quint32(0x04090409);
    // Any nonzero integer counts as on, negative ones included; a word that is not a number counts
    // as off.
    QTest::newRow("2 is on") << QByteArray("[Options]\nInstantSearch=2\n") << "" << true << Russian;
    QTest::newRow("-1 is on") << QByteArray("[Options]\nInstantSearch=-1\n") << "" << true << Russian;
    QTest::newRow("yes is off") << QByteArray("[Options]\nInstantSearch=yes\n") << "" << false << Russian;
    // A layout that is not a number, does not fit in 32 bits, or is empty is ignored, and the
    // default applies.
    QTest::newRow("garbage layout") << QByteArray("[Keyboard]\nLayout=russian\n") << "" << false << Russian;
    QTest::newRow("beyond 32 bits") << QByteArray("[Keyboard]\nLayout=99999999999\n") << "" << false << Russian;
    QTest::newRow("empty layout") << QByteArray("[Keyboard]\nLayout=\n") << "" << false << Russian;
    // Section and key names match in any letter case.
    QTest::newRow("names in other cases")
        << QByteArray("[DATA]\ntablename=x.xml\n[options]\nINSTANTSEARCH=1\n") << "x.xml" << true << Russian;
}

void TestMainWindow::settingsAreRead()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, tableName);
    QFETCH(bool, instantSearch);
    QFETCH(quint32, layout);

    Program program;
    // An empty row means no file at all, not an empty file.
    if (!ini.isEmpty())
        program.writeSettings(ini);
    // Switches to a layout no row expects, so the final compare proves start-up set the layout
    // rather than finding it left over.
    platform::ActivateKeyboardLayout(0x04220422, 0);
    TZvonbukForm &window = program.start();

    QCOMPARE(QString::fromStdString(dataSet(window).fileName()), tableName);
    QCOMPARE(action(window, "mmOptions_InstantSearch")->isChecked(), instantSearch);
    QCOMPARE(platform::GetKeyboardLayout(0), layout);
    // No warning for a missing or odd file; only the data set's error box.
    for (const platform::Message &m : program.messages().messages())
        QVERIFY2(m.caption == ErrorCaption, qPrintable(m.text));
    // No row makes a data file, so the data set never opens and any box it raises carries
    // ErrorCaption.
    QVERIFY(!dataSet(window).isActive());
}

void TestMainWindow::closingSavesTwoSettingsAndKeepsTheRest()
{
    Program program;
    program.writeDirectory();
    // The comment line, the Data section and the Other section must all survive the save
    // unchanged.
    program.writeSettings("; the directory\r\n[Data]\r\nTableName=" + program.path("abonix.xml").toUtf8()
                          + "\r\n\r\n[Other]\r\nKey=Value\r\n");
    TZvonbukForm &window = program.show();
    QVERIFY(dataSet(window).isActive());
    QCOMPARE(program.messages().count(), 0);

    action(window, "mmOptions_InstantSearch")->trigger();
    QVERIFY(action(window, "mmOptions_InstantSearch")->isChecked());
    platform::ActivateKeyboardLayout(0x04090409, 0);
    // Closing writes the instant search flag and the active layout back to the settings file.
    window.close();

    // Saved to the program's name with ".INI": the file that is there in another case.
    const QString saved = QString::fromUtf8(readFile(program.path("ABONIX.INI")));
    // The start of the file must be byte for byte what was written, so the save keeps the order of
    // existing lines.
    QVERIFY2(saved.startsWith("; the directory\r\n[Data]\r\nTableName=" + program.path("abonix.xml") + "\r\n"),
             qPrintable(saved));
    QVERIFY(saved.contains("[Other]\r\nKey=Value\r\n"));
    QVERIFY(saved.contains("[Options]\r\nInstantSearch=1\r\n"));
    // The layout is saved in decimal: 0x04090409 is written as 67699721.
    QVERIFY(saved.contains("[Keyboard]\r\nLayout=67699721\r\n"));
    QCOMPARE(program.messages().count(), 0);
}

void TestMainWindow::negativeLayoutHandleRoundTrips()
{
    // The top bit is set, so as a signed 32-bit value this handle is -268303351, the number the
    // save must write.
    const quint32 handle = 0xF0020409;
    {
        Program program;
        program.writeSettings("[Keyboard]\r\nLayout=0xF0020409\r\n");
        program.show();
        QCOMPARE(platform::GetKeyboardLayout(0), handle);
        program.window().close();
        const QByteArray saved = readFile(program.path("ABONIX.INI"));
        // Cast to qint32 so the expected text is the negative decimal form, not 4026663945.
        QVERIFY2(saved.contains("Layout=" + QByteArray::number(qint32(handle))), saved.constData());

        // The next start reads the negative number back as the same handle.
        platform::ActivateKeyboardLayout(Russian, 0);
        program.start();
        QCOMPARE(platform::GetKeyboardLayout(0), handle);
    }
}

// Files of the program's folder are found without regard to letter case, so
// a file named "abonix.ini" is the one read and the one written.
void TestMainWindow::settingsNamedAfterTheProgramInAnyCase()
{
    Program program;
    // Only a lower-case file exists; the program must read it and write to it instead of making a
    // file in its own case.
    writeFile(program.path("abonix.ini"), "[Options]\r\nInstantSearch=1\r\n");
    TZvonbukForm &window = program.show();
    QVERIFY(action(window, "mmOptions_InstantSearch")->isChecked());
    action(window, "mmOptions_InstantSearch")->trigger();
    window.close();
    QVERIFY(!QFile::exists(program.path("Abonix.INI")));
    QVERIFY(!QFile::exists(program.path("ABONIX.INI")));
    // The action was on from the file and was toggled, so the save must hold 0 in that same file.
    QVERIFY(readFile(program.path("abonix.ini")).contains("InstantSearch=0"));
}

void TestMainWindow::unwritableSavePathWarnsOnce()
{
    // The program's folder is gone by the time the window closes, and the
    // user's configuration folder can't be made either (a file is in its way).
    QTemporaryDir home;
    // A plain file where the configuration folder would be makes creating that folder fail.
    writeFile(home.filePath("config"), "not a folder");
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    // Puts the environment back when the test leaves, also when a failed check returns early.
    const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", xdg); });
    // The program sits in a subfolder that is never created, so writing beside it fails as well.
    Program program(QStringLiteral("missing-folder/Abonix"));
    TZvonbukForm &window = program.show();
    // Drops the data set's box from start-up, so only what the close raises is counted.
    program.messages().clear();
    window.close();
    // Both places fail, yet exactly one warning appears.
    QCOMPARE(program.messages().count(), 1);
    const platform::Message &m = program.messages().last();
    QCOMPARE(m.caption, QStringLiteral("Warning"));
    QCOMPARE(m.text, SaveWarning);
    QCOMPARE(m.icon, platform::MsgIcon::Warning);
    QCOMPARE(m.buttons, int(platform::MessageService::OK));
}

// A settings file beside the program is used as ever. An installed copy in a
// folder the user can't write, with none beside it, keeps its settings in
// $XDG_CONFIG_HOME/abonix/ABONIX.INI, made with its folder at the first close.
void TestMainWindow::settingsOfAnInstalledCopy_data()
{
    QTest::addColumn<bool>("folderWritable");
    // Name of a settings file placed beside the program before start; an empty name places none.
    QTest::addColumn<QString>("fileBeside");   // "" for none
    QTest::addColumn<bool>("fileInUserFolder"); // made before the start
    // "beside:" followed by a file name means that file beside the program receives the save;
    // "user" means the file in the user's configuration folder.
    QTest::addColumn<QString>("written");      // "beside:<name>" or "user"
    QTest::newRow("writable folder, no file") << true << "" << false << "beside:Abonix.INI";
    QTest::newRow("writable folder, a file in another case") << true << "abonix.ini" << false << "beside:abonix.ini";
    QTest::newRow("read-only folder, a file beside") << false << "ABONIX.INI" << false << "beside:ABONIX.INI";
    QTest::newRow("read-only folder, no file") << false << "" << false << "user";
    QTest::newRow("read-only folder, the user's file") << false << "" << true << "user";
    QTest::newRow("writable folder ignores the user's file") << true << "" << true << "beside:Abonix.INI";
}

void TestMainWindow::settingsOfAnInstalledCopy()
{
    QFETCH(bool, folderWritable);
    QFETCH(QString, fileBeside);
    QFETCH(bool, fileInUserFolder);
    QFETCH(QString, written);

    QTemporaryDir home;
    const QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    Program program;
    const QString programFolder = QFileInfo(program.path("x")).absolutePath();
    // Reports every folder writable except the program's own, which is writable only when the row
    // says so.
    platform::setFolderWritableCheckForTesting([=](const QString &folder) {
        return QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) != programFolder || folderWritable;
    });
    const auto restore = qScopeGuard([&] {
        platform::setFolderWritableCheckForTesting({});
        qputenv("XDG_CONFIG_HOME", xdg);
    });
    program.writeDirectory();
    const QByteArray settings = "[Data]\r\nTableName=" + program.path("abonix.xml").toUtf8() + "\r\n";
    if (!fileBeside.isEmpty())
        writeFile(program.path(fileBeside), settings);
    const QString userFile = home.filePath("config/abonix/ABONIX.INI");
    if (fileInUserFolder) {
        QVERIFY(QDir().mkpath(home.filePath("config/abonix")));
        writeFile(userFile, settings + "[Options]\r\nInstantSearch=1\r\n");
    }

    TZvonbukForm &window = program.show();
    // The data set opens only when a settings file with TableName was read. The user's file is
    // read only when the program folder is read-only and no file lies beside it.
    const bool readsSomeFile = !fileBeside.isEmpty() || (written == "user" && fileInUserFolder);
    QCOMPARE(dataSet(window).isActive(), readsSomeFile);
    // Only the user's file sets InstantSearch=1, so the action starts checked only when that file
    // was read.
    QCOMPARE(action(window, "mmOptions_InstantSearch")->isChecked(), written == "user" && fileInUserFolder);
    action(window, "mmOptions_InstantSearch")->trigger();
    const bool instantSearch = action(window, "mmOptions_InstantSearch")->isChecked();
    program.messages().clear();
    window.close();
    QCOMPARE(program.messages().count(), 0); // no "Не могу сохранить настройки!"

    // mid(7) drops the seven letters of "beside:", leaving the file name.
    const QString savedPath = written == "user" ? userFile : program.path(written.mid(7));
    const QByteArray saved = readFile(savedPath);
    QVERIFY2(saved.contains(instantSearch ? "InstantSearch=1" : "InstantSearch=0"), saved.constData());
    QVERIFY(saved.contains("[Keyboard]"));
    if (readsSomeFile)
        QVERIFY(saved.startsWith(settings)); // TableName is kept
    // Nothing is written anywhere else.
    QCOMPARE(QDir(program.path(".")).entryList({"*.ini", "*.INI"}, QDir::Files).size(),
             fileBeside.isEmpty() && written == "user" ? 0 : 1);
    // The user's file exists only if the save went there or the test made it; a save beside the
    // program never creates it.
    QCOMPARE(QFile::exists(userFile), written == "user" || fileInUserFolder);
}

// The README's example settings, copied as they stand into a settings file
// with the data file's name put in, start the program on that file.
void TestMainWindow::readmeConfigurationStartsTheProgram()
{
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(ABONIX_README)));
    // The heading must sit on its own line, so a later mention of the same words inside text is
    // not taken for the section.
    const qsizetype section = readme.indexOf(QStringLiteral("\n## Configuration\n"));
    QVERIFY(section >= 0);
    QStringList block;
    // Splitting from the leading newline gives an empty piece and the heading first; mid(2) skips
    // both.
    for (const QString &line : readme.mid(section).split(u'\n').mid(2)) {
        if (line.startsWith(QStringLiteral("## ")))
            break;
        // Lines indented four spaces form the example block and lose the indent. Blank lines
        // inside it are kept out of the block but do not end it.
        if (line.startsWith(QStringLiteral("    ")))
            block << line.mid(4);
        else if (!block.isEmpty() && !line.trimmed().isEmpty())
            break; // the end of the example
    }
    // Fewer than six lines means the example was not found whole; the failure message prints what
    // was collected.
    QVERIFY2(block.size() >= 6, qPrintable(block.join(u'\n')));

    Program program;
    program.writeDirectory();
    // The placeholder path in the example is swapped for the real data file, so the example itself
    // needs no edits.
    program.writeSettings(block.join(QStringLiteral("\r\n"))
                              .replace(QStringLiteral("/path/to/abonix.xml"), program.path("abonix.xml"))
                              .toUtf8());
    TZvonbukForm &window = program.show();
    QCOMPARE(program.messages().count(), 0);
    QCOMPARE(QString::fromStdString(dataSet(window).fileName()), program.path("abonix.xml"));
    QVERIFY(dataSet(window).isActive());
    // The example must turn instant search on and leave the layout at Russian.
    QVERIFY(action(window, "mmOptions_InstantSearch")->isChecked());
    QCOMPARE(platform::GetKeyboardLayout(0), Russian);
}

void TestMainWindow::exitCommandSavesNothing()
{
    Program program;
    program.writeDirectory();
    // Instant search is saved as off, and the test then toggles it; a save would change this text.
    const QByteArray ini = "[Data]\r\nTableName=abonix.xml\r\n[Options]\r\nInstantSearch=0\r\n";
    program.writeSettings(ini);
    TZvonbukForm &window = program.show();
    action(window, "mmOptions_InstantSearch")->trigger();
    // The exit command leaves the window open and the file unchanged byte for byte.
    action(window, "mmFile_Exit")->trigger();
    QVERIFY(window.isVisible()); // the window is not closed
    QCOMPARE(readFile(program.path("ABONIX.INI")), ini);
}

void TestMainWindow::openingFailuresShowTheirBox_data()
{
    QTest::addColumn<QString>("tableName");
    // QByteArray() is null, so no file is made; QByteArray("") is empty but not null, so the "zero
    // bytes" row writes a file of length zero.
    QTest::addColumn<QByteArray>("content"); // null: no file is made
    QTest::addColumn<QString>("message");

    const QString missing = QStringLiteral("Table1: Missing data provider or data packet.");
    // Every kind of failure gives the same text, prefixed by the data set's name.
    QTest::newRow("no name") << QString() << QByteArray() << missing;
    QTest::newRow("no such file") << "nothing.xml" << QByteArray() << missing;
    QTest::newRow("zero bytes") << "empty.cds" << QByteArray("") << missing;
    QTest::newRow("a folder") << "." << QByteArray() << missing;
}

void TestMainWindow::openingFailuresShowTheirBox()
{
    QFETCH(QString, tableName);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    Program program;
    // "." stands for the program's folder itself, so TableName names a folder rather than a file.
    const QString name = tableName == "." ? program.path(QString()) : program.path(tableName);
    if (!content.isNull())
        writeFile(name, content);
    // With no table name the settings file is written empty, not left out.
    program.writeSettings(tableName.isEmpty() ? QByteArray() : ("[Data]\r\nTableName=" + name.toUtf8() + "\r\n"));
    TZvonbukForm &window = program.start();

    // The box comes before the window is shown.
    QCOMPARE(program.messages().count(), 1);
    const platform::Message &m = program.messages().last();
    QCOMPARE(m.caption, ErrorCaption);
    QCOMPARE(m.text, message);
    QCOMPARE(m.icon, platform::MsgIcon::Error);
    QCOMPARE(m.buttons, int(platform::MessageService::OK));
    // start() does not show the window, so the box must already have been raised by then.
    QVERIFY(!window.isVisible());

    program.show();
    QVERIFY(!dataSet(window).isActive());
    QCOMPARE(part<platform::DBGrid>(window, "DBGrid1")->model()->rowCount(), 0);
    QCOMPARE(part<QLabel>(window, "Label2")->text(), HelpLine);
    // Focus reaches the first field through the event loop, hence the retrying compare.
    QTRY_COMPARE(QApplication::focusWidget(), ::field(window, 0));
}

void TestMainWindow::layoutAsLaidOut()
{
    Program program;
    program.writeDirectory();
    program.writeSettings("[Data]\r\nTableName=" + program.path("abonix.xml").toUtf8() + "\r\n");
    TZvonbukForm &window = program.show();

    QCOMPARE(window.windowTitle(), QStringLiteral("Звонбук"));
    QCOMPARE(window.centralWidget()->size(), QSize(639, 507));
    // Equal minimum and maximum sizes fix the window's size; the maximize button is left off to
    // match.
    QCOMPARE(window.minimumSize(), window.maximumSize());
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);

    QCOMPARE(part<QFrame>(window, "Panel1")->geometry(), QRect(0, 0, 639, 65));
    QCOMPARE(part<platform::DBGrid>(window, "DBGrid1")->geometry(), QRect(0, 65, 639, 418));
    QCOMPARE(part<QFrame>(window, "ControlBar1")->geometry(), QRect(0, 483, 639, 24));
    QCOMPARE(part<platform::ClickLabel>(window, "Label1")->text(), QStringLiteral("          ПОИСК          "));
    QCOMPARE(part<QLabel>(window, "Label2")->text(), HelpLine);

    // Left edges of the seven fields. Only offsets from the first field are compared, so where the
    // panel's edge puts field 0 does not matter; field 2, for example, must be 184 − 12 = 172 to
    // its right.
    const int lefts[] = {12, 146, 184, 376, 416, 488, 551};
    const int widths[] = {129, 33, 185, 33, 65, 57, 60};
    for (int i = 0; i < 7; ++i) {
        platform::Edit *field = ::field(window, i);
        // The tab order value equals the field's index.
        QCOMPARE(field->tabOrder(), i);
        QCOMPARE(field->width(), widths[i]);
        QCOMPARE(field->height(), 24);
        QVERIFY(field->upperCase());
        QVERIFY(field->text().isEmpty());
        // Laid out left to right within the panel's sunken edge.
        QCOMPARE(field->x() - ::field(window, 0)->x(), lefts[i] - lefts[0]);
    }

    // The grid shows the whole directory in the file's order, view mode options.
    QCOMPARE(part<platform::DBGrid>(window, "DBGrid1")->model()->rowCount(), 2);
    // The grid opens in view mode, with the matching grid options and the View item checked and
    // bold.
    QCOMPARE(part<platform::DBGrid>(window, "DBGrid1")->options(), platform::grid::ViewModeOptions);
    QCOMPARE(part<platform::DBGrid>(window, "DBGrid1")->columnWidth(0), 131);
    QCOMPARE(part<platform::DBGrid>(window, "DBGrid1")->columnWidth(6), 65);
    QCOMPARE(part<platform::DBGrid>(window, "DBGrid1")->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Фамилия"));

    // The menu bar and its items.
    QStringList bar;
    for (QAction *a : part<QMenuBar>(window, "MainMenu1")->actions())
        bar << a->text();
    QCOMPARE(bar, QStringList({"&Файл", "&Вид", "&Настройка", "&Справка"}));
    QCOMPARE(action(window, "mmFile_Preview")->shortcut(), QKeySequence("Ctrl+P"));
    QCOMPARE(action(window, "mmFile_Exit")->shortcut(), QKeySequence("Alt+X"));
    // The "x" in the mnemonic is a Latin letter in a Cyrillic word, so Alt+X matches the shortcut.
    QCOMPARE(action(window, "mmFile_Exit")->text(), QStringLiteral("Вы&xод"));
    QCOMPARE(action(window, "mmView_Mode_Edit")->shortcut(), QKeySequence(Qt::Key_F9));
    QVERIFY(action(window, "mmView_Mode_View")->shortcut().isEmpty());
    QVERIFY(action(window, "mmView_Mode_View")->isChecked());
    QVERIFY(action(window, "mmView_Mode_View")->font().bold());
    QCOMPARE(action(window, "mmHelp_Contents")->shortcut(), QKeySequence(Qt::Key_F1));
    QVERIFY(action(window, "N4")->isSeparator());
    QTRY_COMPARE(QApplication::focusWidget(), ::field(window, 0));
}

void TestMainWindow::tabRingSkipsGridAndBar()
{
    Program program;
    TZvonbukForm &window = program.show();
    ::field(window, 0)->setFocus(Qt::OtherFocusReason);
    // Seven tabs from field 0 visit fields 1 to 6 and then return to 0 (7 % 7), so the grid and
    // the control bar never take focus.
    for (int i = 1; i <= 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), ::field(window, i % 7));
    }
    // Back-tab from the first field wraps to the last one, field 6.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), ::field(window, 6));
}

// F1, F9, Ctrl+P and Alt+X are the menu's before any control sees them.
void TestMainWindow::menuShortcutsComeFirst_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F1") << "mmHelp_Contents" << int(Qt::Key_F1) << int(Qt::NoModifier);
    QTest::newRow("F9") << "mmView_Mode_Edit" << int(Qt::Key_F9) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+P") << "mmFile_Preview" << int(Qt::Key_P) << int(Qt::ControlModifier);
    QTest::newRow("Alt+X") << "mmFile_Exit" << int(Qt::Key_X) << int(Qt::AltModifier);
}

void TestMainWindow::menuShortcutsComeFirst()
{
    QFETCH(QString, item);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    Program program;
    TZvonbukForm &window = program.show();
    auto *action = window.findChild<QAction *>(item);
    QVERIFY(action);
    // Keep the command from acting: only who receives the key matters here.
    action->disconnect(&window);
    QSignalSpy triggered(action, &QAction::triggered);
    // The modifier keys themselves do reach the field; the key must not.
    int keysSeen = 0;
    // The field's key handler sees platform virtual-key codes, so the Qt key is converted before
    // comparing.
    const quint16 code = platform::vk::fromQtKey(key);
    ::field(window, 0)->onKeyDown = [&](platform::Edit *, quint16 &k, Qt::KeyboardModifiers) { keysSeen += k == code; };
    ::field(window, 0)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(::field(window, 0), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(triggered.count(), 1);
    QCOMPARE(keysSeen, 0);
    // An empty field shows the shortcut key was not typed into it either.
    QVERIFY(::field(window, 0)->text().isEmpty());
}

ABONIX_APP_TEST_MAIN(TestMainWindow)
// A search field's colours are its own: its right-click menu is drawn in the
// application's palette, not purple on yellow or blue on aqua.
void TestMainWindow::searchFieldMenuKeepsTheDefaultPalette_data()
{
    // Index of a search field and the colour its own background must show.
    QTest::addColumn<int>("field");
    QTest::addColumn<QColor>("fieldColour");
    QTest::newRow("Edit1_Famili") << 0 << QColor(0x80, 0x00, 0x80);
    QTest::newRow("Edit3_Street") << 2 << QColor(0x00, 0xFF, 0xFF);
    QTest::newRow("Edit6_Tele") << 5 << QColor(0x00, 0x80, 0x00);
    QTest::newRow("Edit7_Prim") << 6 << QColor(0x00, 0x00, 0xFF);
}

void TestMainWindow::searchFieldMenuKeepsTheDefaultPalette()
{
    QFETCH(int, field);
    QFETCH(QColor, fieldColour);
    Program program;
    TZvonbukForm &window = program.show();
    platform::Edit *edit = ::field(window, field);
    // The field itself still wears its colours.
    QCOMPARE(edit->grab().toImage().pixelColor(edit->width() / 2, edit->height() - 4), fieldColour);

    // The caller owns the menu that createStandardContextMenu returns, so a unique_ptr deletes it.
    const std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
    // Polishing and sizing first make the palette, font and size final before they are compared
    // and grabbed.
    menu->ensurePolished();
    menu->adjustSize();
    const QPalette expected = QApplication::palette(menu.get());
    QCOMPARE(menu->palette().color(QPalette::Window), expected.color(QPalette::Window));
    QCOMPARE(menu->palette().color(QPalette::WindowText), expected.color(QPalette::WindowText));
    QCOMPARE(menu->font(), QApplication::font(menu.get()));
    const QImage image = menu->grab().toImage();
    // Counts pixels in exactly the field's colour; any such pixel would mean the field's colours
    // reached the menu.
    int fieldPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            fieldPixels += image.pixelColor(x, y) == fieldColour;
    }
    QCOMPARE(fieldPixels, 0);
}

#include "tst_main_window.moc"
