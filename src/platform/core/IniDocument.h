#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

// The lines of one INI file as they were read, byte for byte, with what each
// means. Changing a value rewrites or adds one line and leaves every other
// line's bytes, line end included, as they were.
class IniDocument {
public:
    // UTF-8 when `bytes` are valid UTF-8, otherwise windows-1251.
    static IniDocument fromBytes(const QByteArray &bytes);

    // The raw value of the key (blanks around it removed), or nothing when the
    // section or the key is missing. Names match without regard to case.
    std::optional<QString> value(const QString &section, const QString &key) const;

    // Replaces the key's line, or adds the key at the end of its section,
    // adding the section at the end of the document when it is missing.
    void setValue(const QString &section, const QString &key, const QString &value);

    QByteArray toBytes() const;

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        QByteArray bytes; // without the line end
        QByteArray end;   // "\r\n", "\n" or empty for a last line without one
        Kind kind = Kind::Other;
        QString name;     // section name or key name
        QString value;    // key value, blanks around it removed
    };

    static Line parse(QByteArray bytes, QByteArray end, const QString &text);
    QString decode(const QByteArray &bytes) const;
    Line makeLine(const QString &text) const;
    qsizetype findSection(const QString &section) const;
    void insertLine(qsizetype at, Line line);

    QList<Line> m_lines;
    bool m_cp1251 = false;
    QByteArray m_lineEnd = "\r\n";
};

} // namespace platform
