#pragma once

// Test data files in the data set's XML form.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

struct Field {
    QString name;
    int width = 20;
    bool required = false;
};

// The seven fields of the directory.
inline QList<Field> directoryFields(bool familiRequired = false)
{
    return {{"Nsa_famili", 20, familiRequired}, {"Nsa_initsi", 5}, {"Nsa_street", 30}, {"Nsa_home", 5},
            {"Nsa_room", 5}, {"Nsa_tele", 9}, {"Nsa_prim", 20}};
}

inline QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

// Writes `rows` (one value per field, in order; an empty value is left out)
// to `path`; false when the file can't be written.
inline bool writeDataFile(const QString &path, const QList<Field> &fields, const QList<QStringList> &rows)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    for (const Field &f : fields) {
        xml += QStringLiteral("<FIELD attrname=\"%1\" fieldtype=\"string\" WIDTH=\"%2\"%3/>")
                   .arg(f.name)
                   .arg(f.width)
                   .arg(f.required ? QStringLiteral(" required=\"true\"") : QString());
    }
    xml += QStringLiteral("</FIELDS><PARAMS/></METADATA><ROWDATA>\n");
    for (const QStringList &row : rows) {
        xml += QStringLiteral("<ROW");
        for (int i = 0; i < fields.size() && i < row.size(); ++i) {
            if (!row[i].isEmpty())
                xml += QStringLiteral(" %1=\"%2\"").arg(fields[i].name, xmlEscaped(row[i]));
        }
        xml += QStringLiteral("/>\n");
    }
    xml += QStringLiteral("</ROWDATA></DATAPACKET>\n");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(xml.toUtf8()) >= 0;
}

inline QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace testsupport
