/*
 * Path helpers that work on "/"-separated strings: case-insensitive lookup of a file name in its
 * folder, extension replacement and folder extraction. Alongside them are the program's own path,
 * a folder-writability check and the per-user settings folder. The program path and the
 * writability check each read a function-local static override that tests set; an empty override
 * falls through to the system's answer.
 */
#include "platform/core/FilePaths.h"

#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace platform {

QString resolvePathIgnoringCase(const QString &path)
{
    const QString folder = extractFilePath(path);
    const QString name = path.mid(folder.size());
    // An existing path returns at once, without listing the folder, and a path ending in "/" has
    // an empty name and comes back unchanged.
    if (name.isEmpty() || QFileInfo::exists(path))
        return path;

    // An empty folder part means the current directory; only files are listed, hidden and system
    // ones included.
    QStringList entries = QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
                              .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    // The sort makes the choice fixed when names differ only in case: QString orders by UTF-16
    // code, so "A.INI" precedes "a.ini" and wins.
    std::sort(entries.begin(), entries.end());
    const auto match = std::find_if(entries.cbegin(), entries.cend(), [&](const QString &entry) {
        return entry.compare(name, Qt::CaseInsensitive) == 0;
    });
    return match == entries.cend() ? path : folder + *match;
}

QString changeFileExt(const QString &path, const QString &ext)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot in a folder name doesn't count: for "dir.d/name" slash is 5 and dot is 3, so ".INI" is
    // appended, giving "dir.d/name.INI".
    if (dot > slash)
        return path.left(dot) + ext;
    return path + ext;
}

QString extractFilePath(const QString &path)
{
    // Without a "/", lastIndexOf gives -1 and left(0) yields the empty string.
    return path.left(path.lastIndexOf(u'/') + 1);
}

namespace {
QString &programPathOverride()
{
    static QString path;
    return path;
}
} // namespace

QString programFilePath()
{
    const QString &path = programPathOverride();
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

void setProgramFilePathForTesting(const QString &path)
{
    programPathOverride() = path;
}

namespace {
std::function<bool(const QString &)> &writableCheckOverride()
{
    static std::function<bool(const QString &)> check;
    return check;
}
} // namespace

bool isFolderWritable(const QString &folder)
{
    if (const auto &check = writableCheckOverride())
        return check(folder);
    const QFileInfo info(folder.isEmpty() ? QStringLiteral(".") : folder);
    return info.isDir() && info.isWritable();
}

void setFolderWritableCheckForTesting(std::function<bool(const QString &)> check)
{
    writableCheckOverride() = std::move(check);
}

QString userConfigFolder(const QString &name)
{
    // GenericConfigLocation follows $XDG_CONFIG_HOME and falls back to ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' + name + u'/';
}

} // namespace platform
