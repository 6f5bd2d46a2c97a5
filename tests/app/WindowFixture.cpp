#include "WindowFixture.h"

#include "engine/DataSet.h"
#include "platform/core/FilePaths.h"

#include <QApplication>
#include <QFile>
#include <QTest>

namespace {

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QString fieldValue(const DirectoryRecord &record, const QString &field)
{
    if (field == u"Nsa_famili")
        return record.famili;
    if (field == u"Nsa_initsi")
        return record.initsi;
    if (field == u"Nsa_street")
        return record.street;
    if (field == u"Nsa_home")
        return record.home;
    if (field == u"Nsa_room")
        return record.room;
    if (field == u"Nsa_tele")
        return record.tele;
    return record.prim;
}

} // namespace

WindowFixture::WindowFixture(const QList<DirectoryRecord> &records, Table table, const QStringList &fields)
{
    writeDataFile(dataPath(), records, fields);
    // The program lives in the temporary folder; its settings name the data
    // file, or none at all for a data set that stays closed.
    platform::setProgramFilePathForTesting(m_dir.filePath(QStringLiteral("Abonix")));
    if (table == Table::Open) {
        QFile ini(m_dir.filePath(QStringLiteral("ABONIX.INI")));
        if (!ini.open(QIODevice::WriteOnly)
            || ini.write(QStringLiteral("[Data]\r\nTableName=%1\r\n").arg(dataPath()).toUtf8()) < 0)
            qFatal("can't write the settings file");
    }
    m_window = std::make_unique<TZvonbukForm>();
    m_messages.clear(); // the start-up's error box when the data set stays closed
    m_window->show();
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("the main window did not become active");
}

WindowFixture::~WindowFixture()
{
    m_window.reset();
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
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    for (const QString &field : fields)
        xml += QStringLiteral("<FIELD attrname=\"%1\" fieldtype=\"string\" WIDTH=\"30\"/>").arg(field);
    xml += QStringLiteral("</FIELDS><PARAMS/></METADATA><ROWDATA>\n");
    for (const DirectoryRecord &record : records) {
        xml += QStringLiteral("<ROW");
        for (const QString &field : fields)
            xml += QStringLiteral(" %1=\"%2\"").arg(field, xmlEscaped(fieldValue(record, field)));
        xml += QStringLiteral("/>\n");
    }
    xml += QStringLiteral("</ROWDATA></DATAPACKET>\n");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0)
        qFatal("can't write the data file %s", qPrintable(path));
}

QStringList WindowFixture::column(const char *fieldName) const
{
    const engine::DataSet &table = *m_window->Table1;
    QStringList values;
    const int field = table.findField(fieldName);
    for (int row = 0; row < table.rowCount(); ++row) {
        const std::string_view text = table.text(row, field);
        values.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    return values;
}

QString WindowFixture::current(const char *fieldName) const
{
    const engine::DataSet &table = *m_window->Table1;
    const std::string_view text = table.currentText(table.findField(fieldName));
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

int WindowFixture::currentRow() const
{
    return m_window->Table1->currentRow();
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
    if (QWidget *target = focus())
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key(qtKey), text, modifiers);
}

void WindowFixture::type(const QString &text)
{
    for (const QChar ch : text)
        keyWithText(ch.toUpper().unicode(), Qt::NoModifier, QString(ch));
}
