#pragma once

#include <QString>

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

} // namespace platform
