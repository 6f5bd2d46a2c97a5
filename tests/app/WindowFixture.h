#pragma once

// The real main window over a small directory in a temporary folder: the
// program's path is set into that folder, where its settings name a data file
// written with the given records (or name none, so that Table1 stays closed),
// the data set, the report form and the window are created as the program
// block creates them, the window through its ordinary start-up, shown and
// active.
// While the fixture lives, message boxes are answered by a recorder instead
// of being shown; the start-up's own boxes are forgotten.

#include "support/FormParts.h"
#include "Tel_rpt.h"
#include "telefon.h"

#include "engine/DataSet.h"
#include "platform/core/MessageRecorder.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QWidget;

// One record of the directory, its fields in the data file's order.
struct DirectoryRecord {
    QString famili, initsi, street, home, room, tele, prim;
};

class WindowFixture {
public:
    enum class Table { Open, Closed };

    // `fields` names the record fields the data file declares (all seven by default).
    explicit WindowFixture(const QList<DirectoryRecord> &records, Table table = Table::Open,
                           const QStringList &fields = allFields());
    ~WindowFixture();
    WindowFixture(const WindowFixture &) = delete;
    WindowFixture &operator=(const WindowFixture &) = delete;

    TZvonbukForm &window() const { return *m_window; }
    TSearchResForm &reportForm() const { return *m_report; }
    // The window's parts by their objectNames.
    platform::Edit *field(int tabOrder) const { return ::field(*m_window, tabOrder); }
    QAction *action(const char *name) const { return ::action(*m_window, name); }
    engine::DataSet &dataSet() { return m_directory; }
    platform::MessageRecorder &messages() { return m_messages; }
    QString dataPath() const;

    static QStringList allFields();
    // Writes a data file in the XML form declaring `fields`, one row per record.
    static void writeDataFile(const QString &path, const QList<DirectoryRecord> &records,
                              const QStringList &fields = allFields());

    // The values of a record field over the rows the grid shows.
    QStringList column(const char *fieldName) const;
    // The value of a record field in the current record ("" when there is none).
    QString current(const char *fieldName) const;
    int currentRow() const;

    // Keys as from the keyboard: the press goes to the control that has the
    // focus, the release to the one that has it when the key comes up.
    static void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void press(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void release(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A key whose press types `text`, whatever key and modifiers produced it.
    static void keyWithText(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text);
    // Types each character as one key, Cyrillic letters included.
    static void type(const QString &text);
    static QWidget *focus();

private:
    QTemporaryDir m_dir;
    platform::MessageRecorder m_messages;
    // In the order of the program block: the data set outlives the forms.
    engine::DataSet m_directory{"Table1"};
    std::unique_ptr<TSearchResForm> m_report;
    std::unique_ptr<TZvonbukForm> m_window;
};
