#pragma once

#include <QString>
#include <QStringList>

namespace platform {

class Application;
class HelpWindow;

// The help engine behind the help command: the Help Topics window of a help
// file. The help file "Name.hlp" stands for the help collection "Name.qhc",
// looked for beside the program and then in the current folder.
class HelpEngine {
public:
    // Opens (or raises) the one Help Topics window at the file's topics;
    // when the file is missing or can't be read, the window says so.
    // Returns whether the topics are shown.
    static bool showTopics(const QString &helpFile);

    // Makes showTopics() the application's answer to the help command.
    static void registerWith(Application &application);

    // "Abonix.hlp" -> "Abonix.qhc".
    static QString collectionName(const QString &helpFile);
    // The first folder holding the collection (its name in any letter case),
    // or empty. A help file named with a folder is looked for there only.
    static QString locateCollection(const QString &helpFile, const QStringList &folders);
    // The program's folder, the data folder of an installed program
    // (share/abonix beside its bin), then the current folder.
    static QStringList searchFolders();

    // The Help Topics window once it was opened, otherwise null.
    static HelpWindow *window();
};

} // namespace platform
