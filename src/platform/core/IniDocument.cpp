/*
 * Parses INI bytes into lines that keep their original bytes and line end alongside a decoded
 * meaning (section, key or other). Lookups are answered from that list, and changes replace or
 * insert single lines, so toBytes reproduces untouched lines exactly. The encoding is chosen once
 * in fromBytes and reused by makeLine for new lines, and the first line end met becomes the one
 * for added lines.
 */
#include "platform/core/IniDocument.h"

#include "platform/core/Cp1251.h"

#include <QStringDecoder>

namespace platform {

namespace {

bool isValidUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniDocument IniDocument::fromBytes(const QByteArray &bytes)
{
    IniDocument doc;
    // One invalid UTF-8 sequence anywhere makes the whole file windows-1251; empty input counts as
    // valid UTF-8.
    doc.m_cp1251 = !isValidUtf8(bytes);
    bool endChosen = false;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype newline = bytes.indexOf('\n', start);
        QByteArray end;
        qsizetype stop = newline;
        if (newline < 0) {
            stop = bytes.size();
        } else if (newline > start && bytes[newline - 1] == '\r') {
            stop = newline - 1;
            end = "\r\n";
        } else {
            end = "\n";
        }
        // New lines follow the file's own line ends.
        if (!endChosen && !end.isEmpty()) {
            doc.m_lineEnd = end;
            endChosen = true;
        }
        QByteArray lineBytes = bytes.mid(start, stop - start);
        QString text = doc.decode(lineBytes);
        // Only the decoded text loses the byte order mark; the bytes keep it, so toBytes writes it
        // back.
        if (start == 0 && text.startsWith(QChar::ByteOrderMark))
            text.remove(0, 1);
        doc.m_lines.append(parse(std::move(lineBytes), std::move(end), text));
        // Empty input yields no lines, and "a\n" yields one, since the loop stops at the end of
        // the bytes.
        start = newline < 0 ? bytes.size() : newline + 1;
    }
    return doc;
}

QString IniDocument::decode(const QByteArray &bytes) const
{
    if (m_cp1251)
        return Cp1251::decode(bytes);
    // A byte order mark is kept as a character: only the file's first one
    // is taken off (see fromBytes), as a line of windows-1251 keeps its
    // bytes' letters, so that a line means the same whichever the file's
    // encoding turns out to be.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

IniDocument::Line IniDocument::parse(QByteArray bytes, QByteArray end, const QString &text)
{
    Line line;
    line.bytes = std::move(bytes);
    line.end = std::move(end);
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u'[')) {
        // Without "]" the rest of the line is the name: "[Main" gives "Main"; "[ A ] x" gives "A".
        const qsizetype close = trimmed.indexOf(u']');
        line.kind = Kind::Section;
        line.name = trimmed.mid(1, close < 0 ? -1 : close - 1).trimmed();
    } else if (!trimmed.startsWith(u';')) {
        const qsizetype equals = trimmed.indexOf(u'=');
        // A line starting with "=" has no name and stays Other, like comments beginning with ";".
        if (equals > 0) {
            line.kind = Kind::Key;
            line.name = trimmed.left(equals).trimmed();
            line.value = trimmed.mid(equals + 1).trimmed();
        }
    }
    return line;
}

qsizetype IniDocument::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, section))
            return i;
    }
    return -1;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    // With duplicate sections only the first header is found, so keys under a later one of the
    // same name are never read or changed.
    const qsizetype header = findSection(section);
    if (header < 0)
        return std::nullopt;
    // The search stops at the next section header, and of duplicate keys the first one wins.
    for (qsizetype i = header + 1; i < m_lines.size() && m_lines[i].kind != Kind::Section; ++i) {
        if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, key))
            return m_lines[i].value;
    }
    return std::nullopt;
}

IniDocument::Line IniDocument::makeLine(const QString &text) const
{
    QByteArray bytes = m_cp1251 ? Cp1251::encode(text) : text.toUtf8();
    return parse(std::move(bytes), m_lineEnd, text);
}

void IniDocument::insertLine(qsizetype at, Line line)
{
    // The line before a new one must end, also when it was the file's last.
    if (at > 0 && m_lines[at - 1].end.isEmpty())
        m_lines[at - 1].end = m_lineEnd;
    m_lines.insert(at, std::move(line));
}

void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    const qsizetype header = findSection(section);
    if (header < 0) {
        // A blank separator goes before the new section unless the document is empty or already
        // ends in a blank line.
        if (!m_lines.isEmpty() && !m_lines.constLast().bytes.trimmed().isEmpty())
            insertLine(m_lines.size(), makeLine(QString()));
        insertLine(m_lines.size(), makeLine(u'[' + section + u']'));
        insertLine(m_lines.size(), makeLine(key + u'=' + value));
        return;
    }
    qsizetype lastFilled = header;
    qsizetype i = header + 1;
    for (; i < m_lines.size() && m_lines[i].kind != Kind::Section; ++i) {
        Line &line = m_lines[i];
        if (line.kind == Kind::Key && sameName(line.name, key)) {
            QByteArray end = line.end;
            // The line is rebuilt from the stored name, so the key keeps its original case, and
            // then takes back its old line end.
            line = makeLine(line.name + u'=' + value);
            line.end = std::move(end);
            return;
        }
        // Comments count as filled lines. In "[A]\nx=1\n\n[B]", lastFilled is 1, so the new key is
        // inserted at 2, ahead of the blank.
        if (!line.bytes.trimmed().isEmpty())
            lastFilled = i;
    }
    // After the section's last line that is not blank, before the blank lines
    // that part it from the next section.
    insertLine(lastFilled + 1, makeLine(key + u'=' + value));
}

QByteArray IniDocument::toBytes() const
{
    QByteArray bytes;
    for (const Line &line : m_lines)
        bytes += line.bytes + line.end;
    return bytes;
}

} // namespace platform
