/*
 * Builds the real main window over a directory in a temporary folder. The constructor writes the
 * data file, points the program's path into the folder, and writes a settings file naming the data
 * file only for an open table. It then creates the report form and the window, forgets the
 * start-up messages, and shows and activates the window. The key helpers look up the focused
 * widget separately for the press and for the release. column() and current() read the fixture's
 * data set.
 */
#include "WindowFixture.h"

#include "engine/DataSet.h"
#include "platform/core/FilePaths.h"
#include "support/DataFile.h"

#include <QApplication>
#include <QFile>
#include <QTest>

namespace {

// A record's values in the order of the directory's fields.
QStringList values(const DirectoryRecord &record)
{
    // The order must match allFields(), since writeDataFile() finds each value by its field's
    // place there.
    return {record.famili, record.initsi, record.street, record.home, record.room, record.tele, record.prim};
}

} // namespace

WindowFixture::WindowFixture(const QList<DirectoryRecord> &records, Table table, const QStringList &fields)
{
    // The data file is written even for a closed table; only the settings decide whether it is
    // opened.
    writeDataFile(dataPath(), records, fields);
    // The program lives in the temporary folder; its settings name the data
    // file, or none at all for a data set that stays closed.
    platform::setProgramFilePathForTesting(m_dir.filePath(QStringLiteral("Abonix")));
    if (table == Table::Open) {
        // The settings file is written only for an open table, with CRLF line ends; failing to
        // write it aborts the test program.
        QFile ini(m_dir.filePath(QStringLiteral("ABONIX.INI")));
        if (!ini.open(QIODevice::WriteOnly)
            || ini.write(QStringLiteral("[Data]\r\nTableName=%1\r\n").arg(dataPath()).toUtf8()) < 0)
            qFatal("can't write the settings file");
    }
    // The report form is created first so that the window can be given it as its preview; both
    // share m_directory.
    m_report = std::make_unique<TSearchResForm>(m_directory);
    m_window = std::make_unique<TZvonbukForm>(m_directory);
    m_window->setReportPreview(m_report.get());
    m_messages.clear(); // the start-up's error box when the data set stays closed
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the main window did not become active");
}

WindowFixture::~WindowFixture()
{
    // The forms go in the reverse order of their creation, before the data set member they use,
    // and the program path is reset to empty for the next fixture.
    m_window.reset();
    m_report.reset();
    platform::setProgramFilePathForTesting({});
}

QString WindowFixture::dataPath() const
{
    return m_dir.filePath(QStringLiteral("abonix.xml"));
}

QStringList WindowFixture::allFields()
{
    return {QStringLiteral("Nsa_famili"), QStringLiteral("Nsa_initsi"), QStringLiteral("Nsa_street"),
            QStringLiteral("Nsa_home"),   QStringLiteral("Nsa_room"),   QStringLiteral("Nsa_tele"),
            QStringLiteral("Nsa_prim")};
}

void WindowFixture::writeDataFile(const QString &path, const QList<DirectoryRecord> &records, const QStringList &fields)
{
    // Each declared field takes its record value by its place among the directory's fields.
    const QStringList directory = allFields();
    QList<testsupport::Field> declared;
    for (const QString &field : fields)
        declared.append({field, 30});
    QList<QStringList> rows;
    for (const DirectoryRecord &record : records) {
        const QStringList all = values(record);
        QStringList row;
        for (const QString &field : fields)
            row.append(all.value(directory.indexOf(field)));
        rows.append(row);
    }
    if (!testsupport::writeDataFile(path, declared, rows))
        qFatal("can't write the data file %s", qPrintable(path));
}

QStringList WindowFixture::column(const char *fieldName) const
{
    const engine::DataSet &table = m_directory;
    QStringList values;
    const int field = table.findField(fieldName);
    // Only the rows the data set currently holds are read, so after a search this is the result,
    // not the whole file.
    for (int row = 0; row < table.rowCount(); ++row) {
        const std::string_view text = table.text(row, field);
        values.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    return values;
}

QString WindowFixture::current(const char *fieldName) const
{
    const engine::DataSet &table = m_directory;
    const std::string_view text = table.currentText(table.findField(fieldName));
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

int WindowFixture::currentRow() const
{
    return m_directory.currentRow();
}

QWidget *WindowFixture::focus()
{
    return QApplication::focusWidget();
}

void WindowFixture::key(int qtKey, Qt::KeyboardModifiers modifiers)
{
    press(qtKey, modifiers);
    release(qtKey, modifiers);
}

void WindowFixture::press(int qtKey, Qt::KeyboardModifiers modifiers)
{
    QTest::keyPress(focus(), Qt::Key(qtKey), modifiers);
}

void WindowFixture::release(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // A key that closed the window comes up nowhere.
    if (QWidget *target = focus())
        QTest::keyRelease(target, Qt::Key(qtKey), modifiers);
}

void WindowFixture::keyWithText(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QTest::sendKeyEvent(QTest::Press, focus(), Qt::Key(qtKey), text, modifiers);
    // The focus is looked up again after the press, because the press may move it or close the
    // window.
    if (QWidget *target = focus())
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key(qtKey), text, modifiers);
}

void WindowFixture::type(const QString &text)
{
    for (const QChar ch : text)
        keyWithText(ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
}
