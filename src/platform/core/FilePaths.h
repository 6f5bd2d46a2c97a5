#pragma once

#include <QString>

#include <functional>

namespace platform {

// The path of the file that `path` names when letter case is disregarded in
// its file name: the path itself when that file exists, otherwise the first
// file of its folder (in sorted order) whose name matches without regard to
// case, otherwise `path` unchanged. The folder part is used as given.
QString resolvePathIgnoringCase(const QString &path);

// `path` with its extension replaced by `ext` ("name.exe" -> "name.INI" for
// ".INI"). The extension runs from the last "." after the last "/"; a path
// without one gets `ext` appended.
QString changeFileExt(const QString &path, const QString &ext);

// Everything up to and including the last "/" of `path`; empty when it has none.
QString extractFilePath(const QString &path);

// The full path of the running program's file, as the system reports it.
QString programFilePath();
// Makes programFilePath() report `path` instead (empty: the system's again),
// so tests can place a program's settings in a folder of their own.
void setProgramFilePathForTesting(const QString &path);

// Whether the user may create and replace files in `folder` (false for a
// folder that doesn't exist).
bool isFolderWritable(const QString &folder);
// Makes isFolderWritable() answer through `check` instead (empty: the
// system's again), so tests that run as root can have a read-only folder.
void setFolderWritableCheckForTesting(std::function<bool(const QString &)> check);

// The user's own folder for the settings of the program `name`:
// $XDG_CONFIG_HOME/name/, by default ~/.config/name/, ending in "/". The
// folder is not created here.
QString userConfigFolder(const QString &name);

} // namespace platform
