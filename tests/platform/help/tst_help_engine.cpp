/*
 * Qt Test suite for the help engine. It checks how a help file name maps to a .qhc collection and
 * how that collection is located among folders. It also checks that the help window opens with
 * contents, index and search tabs, that the same window is reused, that missing or unreadable
 * files are reported, and that the application's help command is wired to the engine. init gives
 * each test a fresh temporary folder and makes it the current folder, and cleanup undoes both, so
 * collections copied there are found through the current folder.
 */
#include "platform/core/Application.h"
#include "platform/core/FilePaths.h"
#include "platform/help/HelpBrowser.h"
#include "platform/help/HelpEngine.h"
#include "platform/help/HelpWindow.h"

#include <QDir>
#include <QFile>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexWidget>
#include <QHelpSearchEngine>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include "support/Waits.h"

using namespace platform;

namespace {

// Runs one full-text search and returns the number of hits.
int searchHits(QHelpSearchEngine *search, const QString &words)
{
    // The spy is created before search() so that a signal emitted during the call is still caught.
    // The isEmpty check skips waiting when it has already fired. The first signal argument is the
    // hit count, and -1 means the wait timed out.
    QSignalSpy finished(search, &QHelpSearchEngine::searchingFinished);
    search->search(words);
    if (finished.isEmpty() && !finished.wait(testsupport::waitLimit(5000)))
        return -1;
    return finished.constFirst().at(0).toInt();
}

// Copies each named file from the built help folder into folder and stops at the first failed
// copy. QFile::copy does not overwrite an existing target, so each destination must not already
// hold the file.
bool copyHelpInto(const QString &folder, const QStringList &names)
{
    for (const QString &name : names) {
        if (!QFile::copy(QStringLiteral(ABONIX_HELP_DIR "/") + name, folder + u'/' + name))
            return false;
    }
    return true;
}

} // namespace

// Each slot either checks the static lookup helpers on data rows or drives the shared HelpEngine
// window against collections copied into the per-test folder.
class TestHelpEngine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void collectionName_data();
    void collectionName();
    void locateCollection_data();
    void locateCollection();

    void topicsOfTheBuiltHelp();
    void installedProgramFindsItsHelpInItsDataFolder();
    void settingsPageTellsWhatTheProgramDoes_data();
    void settingsPageTellsWhatTheProgramDoes();
    void indexAndContentsOpenPages();
    void fullTextSearchFindsRussianWords_data();
    void fullTextSearchFindsRussianWords();
    void windowIsReused();
    void missingFileIsReported();
    void unreadableFileIsReported_data();
    void unreadableFileIsReported();
    void helpCommandOpensTheTopics();

private:
    // Recreated in init for each test; resetting it in cleanup deletes the folder and everything
    // copied into it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The folder that was current before any test, restored in cleanup before the temporary folder
    // is removed.
    QString m_startFolder;
};

void TestHelpEngine::initTestCase()
{
    // Redirects QStandardPaths to test locations so the user's real settings and data are not
    // touched.
    QStandardPaths::setTestModeEnabled(true);
    // This title appears in the help window title checked in topicsOfTheBuiltHelp ("Справка:
    // Звонбук").
    Application::instance()->setTitle("Звонбук");
    m_startFolder = QDir::currentPath();
    // Fails at once if the help collection has not been built, rather than in every later test.
    QVERIFY(QFile::exists(ABONIX_HELP_DIR "/Abonix.qhc"));
}

void TestHelpEngine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestHelpEngine::cleanup()
{
    // The current folder is changed back first, so the temporary folder is no longer current when
    // reset deletes it.
    QDir::setCurrent(m_startFolder);
    m_dir.reset();
}

void TestHelpEngine::collectionName_data()
{
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<QString>("collection");
    // Expected rules: the extension is replaced by .qhc, the base name keeps its case, any folder
    // is dropped, and .qhc is appended when there is no extension.
    QTest::newRow("help file") << "Abonix.hlp" << "Abonix.qhc";
    QTest::newRow("upper case") << "ABONIX.HLP" << "ABONIX.qhc";
    QTest::newRow("with folder") << "/opt/abonix/Abonix.hlp" << "Abonix.qhc";
    QTest::newRow("no extension") << "Abonix" << "Abonix.qhc";
}

void TestHelpEngine::collectionName()
{
    QFETCH(QString, helpFile);
    QFETCH(QString, collection);
    QCOMPARE(HelpEngine::collectionName(helpFile), collection);
}

void TestHelpEngine::locateCollection_data()
{
    // An entry ending in '/' is created as a folder instead of a file.
    QTest::addColumn<QStringList>("files"); // "folder/name"
    QTest::addColumn<QString>("helpFile");
    QTest::addColumn<QString>("found");     // "folder/name" or empty
    // Both folders hold the collection, and the program folder, listed first, wins.
    QTest::newRow("beside the program") << QStringList{"program/Abonix.qhc", "current/Abonix.qhc"}
                                        << "Abonix.hlp" << "program/Abonix.qhc";
    QTest::newRow("current folder") << QStringList{"current/Abonix.qhc"} << "Abonix.hlp"
                                    << "current/Abonix.qhc";
    // The match ignores case, and the path returned keeps the file's own spelling.
    QTest::newRow("name in another case") << QStringList{"program/abonix.QHC"} << "Abonix.hlp"
                                          << "program/abonix.QHC";
    QTest::newRow("missing") << QStringList{"program/Other.qhc"} << "Abonix.hlp" << "";
    // A folder bearing the collection's name is not accepted as the collection.
    QTest::newRow("folder of that name") << QStringList{"program/Abonix.qhc/"} << "Abonix.hlp" << "";
}

void TestHelpEngine::locateCollection()
{
    QFETCH(QStringList, files);
    QFETCH(QString, helpFile);
    QFETCH(QString, found);
    const QDir root(m_dir->path());
    // Both folders always exist, so in the "missing" rows only the file is absent.
    QVERIFY(root.mkpath("program") && root.mkpath("current"));
    for (const QString &file : files) {
        if (file.endsWith('/')) {
            QVERIFY(root.mkpath(file));
            continue;
        }
        QFile f(root.filePath(file));
        // An empty file is enough, because locating a collection does not read its contents.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QStringList folders{root.filePath("program"), root.filePath("current")};
    // An empty expected value stands for a null QString, meaning nothing was found.
    QCOMPARE(HelpEngine::locateCollection(helpFile, folders),
             found.isEmpty() ? QString() : root.filePath(found));
}

void TestHelpEngine::topicsOfTheBuiltHelp()
{
    // The .qhc collection needs its .qch documentation beside it to show pages.
    QVERIFY(copyHelpInto(m_dir->path(), {"Abonix.qhc", "Abonix.qch"}));
    QVERIFY(HelpEngine::showTopics("Abonix.hlp"));
    HelpWindow *window = HelpEngine::window();
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QString("Справка: Звонбук"));
    QVERIFY(window->message().isEmpty());

    QTabWidget *tabs = window->tabs();
    QVERIFY(tabs->isVisible());
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QString("Содержание"));
    QCOMPARE(tabs->tabText(1), QString("Указатель"));
    QCOMPARE(tabs->tabText(2), QString("Поиск"));

    QHelpContentModel *contents = window->helpEngine()->contentModel();
    // The content model is built asynchronously, so QTRY_VERIFY polls until building ends with one
    // top-level entry.
    QTRY_VERIFY(!contents->isCreatingContents() && contents->rowCount() == 1);
    const QModelIndex top = contents->index(0, 0);
    QCOMPARE(contents->data(top, Qt::DisplayRole).toString(), QString("Звонбук"));
    QCOMPARE(contents->rowCount(top), 7);

    QHelpIndexModel *index = window->helpEngine()->indexModel();
    // The index also builds in the background; more than 20 keywords shows it is actually filled.
    QTRY_VERIFY(!index->isCreatingIndex() && index->rowCount() > 20);
    QVERIFY(index->stringList().contains("немедленный поиск"));
    QVERIFY(index->stringList().contains("ABONIX.INI"));

    // The first topic is shown.
    QTRY_VERIFY(window->browser()->source().toString().endsWith("/index.html"));
    QVERIFY(window->browser()->toPlainText().contains("телефонный справочник"));
}

// `cmake --install` puts the program into <prefix>/bin and its help into
// <prefix>/share/abonix.
void TestHelpEngine::installedProgramFindsItsHelpInItsDataFolder()
{
    // Builds an install layout: prefix/bin for the program, prefix/share/abonix for help, and an
    // unrelated folder to run from.
    const QDir prefix(m_dir->filePath("prefix"));
    QVERIFY(prefix.mkpath("bin") && prefix.mkpath("share/abonix") && QDir(m_dir->path()).mkpath("elsewhere"));
    QVERIFY(copyHelpInto(prefix.filePath("share/abonix"), {"Abonix.qhc", "Abonix.qch"}));
    // Running from "elsewhere" keeps the current-folder lookup from finding any collection.
    QVERIFY(QDir::setCurrent(m_dir->filePath("elsewhere")));
    setProgramFilePathForTesting(prefix.filePath("bin/Abonix"));
    // The guard clears the fake program path even when a QVERIFY returns early.
    const auto restore = qScopeGuard([] { setProgramFilePathForTesting({}); });

    QCOMPARE(HelpEngine::locateCollection("Abonix.hlp", HelpEngine::searchFolders()),
             prefix.filePath("share/abonix/Abonix.qhc"));
    QVERIFY(HelpEngine::showTopics("Abonix.hlp"));
    QVERIFY(HelpEngine::window()->message().isEmpty());

    // A collection beside the program comes first.
    QVERIFY(copyHelpInto(prefix.filePath("bin"), {"Abonix.qhc", "Abonix.qch"}));
    QCOMPARE(HelpEngine::locateCollection("Abonix.hlp", HelpEngine::searchFolders()),
             prefix.filePath("bin/Abonix.qhc"));
}

// The settings page of the built help: a file that can't be read gives the
// defaults without a word; an installed copy keeps its settings in the user's
// folder; a comment takes a line of its own.
void TestHelpEngine::settingsPageTellsWhatTheProgramDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("said");
    // said is false here, so the page must not contain this warning.
    QTest::newRow("no load warning") << "Не могу загрузить настройки" << false;
    QTest::newRow("defaults without a word") << "молча берёт значения по умолчанию" << true;
    QTest::newRow("save warning") << "Не могу сохранить настройки!" << true;
    QTest::newRow("the user's settings file") << "~/.config/abonix/ABONIX.INI" << true;
    QTest::newRow("comments on their own lines") << "Комментарий пишите отдельной строкой" << true;
}

void TestHelpEngine::settingsPageTellsWhatTheProgramDoes()
{
    QFETCH(QString, text);
    QFETCH(bool, said);
    // Reads the built collection directly, without HelpEngine; read-only so the test never writes
    // into the build folder.
    QHelpEngineCore engine(QStringLiteral(ABONIX_HELP_DIR "/Abonix.qhc"));
    engine.setReadOnly(true);
    QVERIFY(engine.setupData());
    const QByteArray page = engine.fileData(QUrl("qthelp://ru.zvonbuk.abonix/doc/settings.html"));
    QVERIFY(!page.isEmpty());
    // Tags are stripped and whitespace collapsed, so phrases split by markup or line breaks still
    // match.
    const QString plain = QString::fromUtf8(page).remove(QRegularExpression("<[^>]*>")).simplified();
    QCOMPARE(plain.contains(text), said);
}

void TestHelpEngine::indexAndContentsOpenPages()
{
    QVERIFY(copyHelpInto(m_dir->path(), {"Abonix.qhc", "Abonix.qch"}));
    QVERIFY(HelpEngine::showTopics("Abonix.hlp"));
    HelpWindow *window = HelpEngine::window();
    QHelpEngine *engine = window->helpEngine();
    QTRY_VERIFY(!engine->indexModel()->isCreatingIndex() && engine->indexModel()->rowCount() > 0);

    QHelpIndexWidget *index = engine->indexWidget();
    // Filtering by the F9 keyword makes it the current item, and activating it opens the page it
    // points to, modes.html.
    index->filterIndices("F9");
    index->activateCurrentItem();
    QTRY_VERIFY(window->browser()->source().toString().endsWith("/modes.html"));
    QVERIFY(window->browser()->toPlainText().contains("Режим редактирования"));

    QHelpContentWidget *contents = engine->contentWidget();
    QTRY_VERIFY(engine->contentModel()->rowCount() == 1);
    // Row 5 under the single top entry is its sixth topic, the settings page.
    const QModelIndex settings = engine->contentModel()->index(5, 0, engine->contentModel()->index(0, 0));
    QCOMPARE(engine->contentModel()->data(settings, Qt::DisplayRole).toString(),
             QString("Файл настроек ABONIX.INI"));
    // Emitting activated does what a click on that topic would do.
    emit contents->activated(settings);
    QTRY_VERIFY(window->browser()->source().toString().endsWith("/settings.html"));
    QVERIFY(window->browser()->toPlainText().contains("InstantSearch"));
}

void TestHelpEngine::fullTextSearchFindsRussianWords_data()
{
    QTest::addColumn<QString>("words");
    QTest::newRow("поиск") << "поиск";
    QTest::newRow("раскладка") << "раскладка";
    QTest::newRow("печать") << "печать";
}

void TestHelpEngine::fullTextSearchFindsRussianWords()
{
    QFETCH(QString, words);
    QVERIFY(copyHelpInto(m_dir->path(), {"Abonix.qhc", "Abonix.qch"}));
    QVERIFY(HelpEngine::showTopics("Abonix.hlp"));
    QHelpSearchEngine *search = HelpEngine::window()->helpEngine()->searchEngine();
    // Indexing runs in the background after the window opens.
    QTRY_VERIFY(searchHits(search, words) > 0);
    // A nonsense word gives zero hits, so the positive counts above are not returned for every
    // query.
    QCOMPARE(searchHits(search, "щщщнетслова"), 0);
}

void TestHelpEngine::windowIsReused()
{
    QVERIFY(copyHelpInto(m_dir->path(), {"Abonix.qhc", "Abonix.qch"}));
    QVERIFY(HelpEngine::showTopics("Abonix.hlp"));
    HelpWindow *first = HelpEngine::window();
    QHelpEngine *engine = first->helpEngine();
    // Hiding the window, then asking for topics again, must bring back the same window and engine.
    first->hide();
    QVERIFY(HelpEngine::showTopics("Abonix.hlp"));
    QCOMPARE(HelpEngine::window(), first);
    QCOMPARE(first->helpEngine(), engine); // the same collection is not read again
    QVERIFY(first->isVisible());
    // Closing the help window is not counted toward quitting the application.
    QVERIFY(!first->testAttribute(Qt::WA_QuitOnClose));
}

void TestHelpEngine::missingFileIsReported()
{
    // Nothing has been copied into the fresh folder, so the lookup fails, yet the window still
    // opens to show the error.
    QVERIFY(!HelpEngine::showTopics("Abonix.hlp"));
    HelpWindow *window = HelpEngine::window();
    QVERIFY(window->isVisible());
    QCOMPARE(window->message(), QString("Файл справки «Abonix.hlp» не найден."));
    QVERIFY(window->browser()->toPlainText().contains("Файл справки «Abonix.hlp» не найден."));
    QVERIFY(!window->tabs()->isVisible());
    // After a failure no help engine is attached.
    QVERIFY(!window->helpEngine());

    // Once the file is there, the next command shows its topics.
    QVERIFY(copyHelpInto(m_dir->path(), {"Abonix.qhc", "Abonix.qch"}));
    QVERIFY(HelpEngine::showTopics("Abonix.hlp"));
    // The same window object recovers once the collection exists.
    QVERIFY(window->message().isEmpty());
    QVERIFY(window->tabs()->isVisible());
}

void TestHelpEngine::unreadableFileIsReported_data()
{
    QTest::addColumn<bool>("garbage");
    QTest::newRow("not a collection") << true;
    QTest::newRow("documentation missing") << false;
}

void TestHelpEngine::unreadableFileIsReported()
{
    QFETCH(bool, garbage);
    // One row writes a file that is not a collection; the other copies a real collection without
    // its .qch documentation.
    if (garbage) {
        QFile file(m_dir->filePath("Abonix.qhc"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("this is no help collection");
    } else {
        QVERIFY(copyHelpInto(m_dir->path(), {"Abonix.qhc"}));
    }
    QVERIFY(!HelpEngine::showTopics("Abonix.hlp"));
    QCOMPARE(HelpEngine::window()->message(),
             QString("Не удаётся прочитать файл справки «Abonix.hlp»."));
    QVERIFY(HelpEngine::window()->isVisible());
}

void TestHelpEngine::helpCommandOpensTheTopics()
{
    QVERIFY(copyHelpInto(m_dir->path(), {"Abonix.qhc", "Abonix.qch"}));
    // Closes the help window so the visibility checks below start from a hidden window.
    HelpEngine::window()->close();
    auto *app = Application::instance();
    app->setHelpFile("Abonix.hlp");
    // Until the help library registers, the application has no help to show.
    QVERIFY(!app->helpCommand(HELP_FINDER, 0));
    QVERIFY(!HelpEngine::window()->isVisible());
    HelpEngine::registerWith(*app);
    QVERIFY(app->helpCommand(HELP_FINDER, 0));
    QVERIFY(HelpEngine::window()->isVisible());
    QVERIFY(HelpEngine::window()->message().isEmpty());
    // Clearing the help file name makes the command fail again even after registration.
    app->setHelpFile(QString());
    QVERIFY(!app->helpCommand(HELP_FINDER, 0));
}

int main(int argc, char **argv)
{
    // The Application must exist before the tests, because several tests reach it through
    // Application::instance().
    Application app(argc, argv);
    TestHelpEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_help_engine.moc"
