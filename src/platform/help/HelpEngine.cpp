/*
 * Keeps the program's one Help Topics window and opens help files in it. showTopics makes the
 * window on first use and finds the collection named after the help file through locateCollection
 * and searchFolders. It reopens the collection only when its path differs from the one shown; a
 * missing file shows a message instead. The window is held by a QPointer, so once it is deleted
 * the pointer reads null and the next call makes a new one. A post routine deletes it before the
 * application object goes.
 */
#include "platform/help/HelpEngine.h"

#include "platform/core/Application.h"
#include "platform/core/FilePaths.h"
#include "platform/help/HelpWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace platform {

namespace {

QPointer<HelpWindow> &theWindow()
{
    static QPointer<HelpWindow> window;
    return window;
}

// Widgets must go before the application object does.
void deleteWindow()
{
    delete theWindow().data();
}

QString missingMessage(const QString &helpFile)
{
    return QCoreApplication::translate("platform::HelpWindow", "Файл справки «%1» не найден.")
        .arg(helpFile);
}

} // namespace

QString HelpEngine::collectionName(const QString &helpFile)
{
    // completeBaseName drops the folder and only the last suffix: "my.help.hlp" gives
    // "my.help.qhc".
    return QFileInfo(helpFile).completeBaseName() + QStringLiteral(".qhc");
}

QStringList HelpEngine::searchFolders()
{
    const QString programFolder = QFileInfo(programFilePath()).absolutePath();
    return {programFolder, QDir::cleanPath(programFolder + QStringLiteral("/" ABONIX_HELP_FROM_BIN)),
            QDir::currentPath()};
}

QString HelpEngine::locateCollection(const QString &helpFile, const QStringList &folders)
{
    const QString name = collectionName(helpFile);
    const QString folderOfFile = extractFilePath(helpFile);
    const QStringList where = folderOfFile.isEmpty() ? folders : QStringList{folderOfFile};
    for (const QString &folder : where) {
        // The name is matched in any letter case; the first folder holding such a file wins.
        const QString path = resolvePathIgnoringCase(QDir(folder).filePath(name));
        if (QFileInfo(path).isFile())
            return QFileInfo(path).absoluteFilePath();
    }
    return {};
}

HelpWindow *HelpEngine::window()
{
    return theWindow();
}

bool HelpEngine::showTopics(const QString &helpFile)
{
    QPointer<HelpWindow> &window = theWindow();
    if (!window) {
        window = new HelpWindow;
        // The post routine is added once per run, however often the window is made again.
        static const bool registered = [] {
            qAddPostRoutine(deleteWindow);
            return true;
        }();
        Q_UNUSED(registered);
    }

    bool shown = true;
    const QString path = locateCollection(helpFile, searchFolders());
    if (path.isEmpty()) {
        window->showMessage(missingMessage(helpFile));
        shown = false;
    } else if (window->collectionPath() != path) {
        shown = window->openCollection(path, helpFile);
    }

    // A minimised window is restored rather than only shown.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    return shown;
}

void HelpEngine::registerWith(Application &application)
{
    application.setHelpViewer(&HelpEngine::showTopics);
}

} // namespace platform
