#include "platform/core/FilePaths.h"

#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace platform {

QString resolvePathIgnoringCase(const QString &path)
{
    const QString folder = extractFilePath(path);
    const QString name = path.mid(folder.size());
    if (name.isEmpty() || QFileInfo::exists(path))
        return path;

    QStringList entries = QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
                              .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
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
    if (dot > slash)
        return path.left(dot) + ext;
    return path + ext;
}

QString extractFilePath(const QString &path)
{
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

} // namespace platform
