// The settings file: a value written goes into one line, added or
// rewritten, and every other line keeps its bytes and its line end; the
// written value reads back, from the document and from its bytes read
// again. Numbers read as the plain decimal or hexadecimal reading gives.
//
// Input: the name of the section, the key and the value on the first three
// lines, then the file's bytes.

#include "FuzzSupport.h"

#include "platform/core/IniDocument.h"
#include "platform/core/IniFile.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace {

struct Line {
    QByteArray bytes;
    QByteArray end;
};

QList<Line> linesOf(const QByteArray &bytes)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        if (newline < 0) {
            lines.append({bytes.mid(start), {}});
            break;
        }
        const bool crlf = newline > start && bytes[newline - 1] == '\r';
        lines.append({bytes.mid(start, newline - start - (crlf ? 1 : 0)), crlf ? "\r\n" : "\n"});
        start = newline + 1;
    }
    return lines;
}

// A line kept: the same bytes and the same end, or any end for a last line
// that had none (a line added after it needs one).
bool kept(const Line &before, const Line &after)
{
    return before.bytes == after.bytes && (before.end == after.end || before.end.isEmpty());
}

// Every line of `before` is in `after` unchanged, but one line may be
// rewritten and up to three added at one place (a blank line, a section and
// the key).
void checkUntouchedLines(const QByteArray &before, const QByteArray &after)
{
    const QList<Line> a = linesOf(before);
    const QList<Line> b = linesOf(after);
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && kept(a[head], b[head]))
        ++head;
    qsizetype tail = 0;
    while (tail < a.size() - head && tail < b.size() - head
           && kept(a[a.size() - 1 - tail], b[b.size() - 1 - tail]))
        ++tail;
    const qsizetype changed = a.size() - head - tail;
    const qsizetype added = b.size() - head - tail - changed;
    if (changed > 1 || added < 0 || added > 3)
        fuzz::failed("writing a value changed " + std::to_string(changed) + " lines and added "
                     + std::to_string(added));
}

// A plain reading of a number in the settings, for comparison.
std::optional<qint32> plainInteger(const QString &value)
{
    QString t = value;
    while (t.startsWith(u' ') || t.startsWith(u'\t'))
        t.remove(0, 1);
    int base = 10;
    if (t.startsWith(u"0x", Qt::CaseInsensitive))
        t.remove(0, 2), base = 16;
    else if (t.startsWith(u'$') || t.startsWith(u'x') || t.startsWith(u'X'))
        t.remove(0, 1), base = 16;
    if (t.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (base == 10 && (t[0] == u'-' || t[0] == u'+')) {
        negative = t[0] == u'-';
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return std::nullopt;
    qint64 n = 0;
    for (const QChar c : t) {
        const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                      : base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f' ? c.toLower().unicode() - 'a' + 10
                                                                                  : -1;
        if (d < 0 || d >= base)
            return std::nullopt;
        n = n * base + d;
        if (n > 0xFFFFFFFFll)
            return std::nullopt;
    }
    if (base == 16)
        return qint32(quint32(n));
    if (negative)
        n = -n;
    if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(n);
}

// The name part of the input: the bytes up to the next line end, as text
// the program would write there.
QString takeLine(QByteArray &input)
{
    qsizetype end = input.indexOf('\n');
    if (end < 0)
        end = input.size();
    const QString text = QString::fromUtf8(input.left(end));
    input.remove(0, end + 1);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString section = takeLine(input).trimmed();
    const QString key = takeLine(input).trimmed();
    const QString value = takeLine(input).trimmed();
    const QByteArray &file = input;

    platform::IniDocument document = platform::IniDocument::fromBytes(file);
    if (const auto read = document.value(section, key)) {
        if (const auto n = platform::IniFile::parseInteger(*read); n != plainInteger(*read))
            fuzz::failed("the number \"" + read->toStdString() + "\" reads differently");
    }

    // Names the program writes: a section name without brackets, a key
    // without '=', neither empty, nothing that starts a comment; values and
    // names on one line, in characters the file's encoding holds.
    const auto writable = [](const QString &t) {
        for (const QChar c : t)
            if (c.unicode() < 0x20 || c == QChar(0x7F) || c.isSurrogate() || c.unicode() > 0x44F
                || (c.unicode() >= 0x80 && c.unicode() < 0x410))
                return false;
        return true;
    };
    if (section.isEmpty() || key.isEmpty() || !writable(section) || !writable(key) || !writable(value)
        || section.contains(u']') || section.startsWith(u';') || key.contains(u'=') || key.startsWith(u';')
        || key.startsWith(u'['))
        return 0;

    document.setValue(section, key, value);
    const QByteArray written = document.toBytes();
    checkUntouchedLines(file, written);
    if (document.value(section, key) != value)
        fuzz::failed("the value written does not read back");
    if (platform::IniDocument::fromBytes(written).value(section, key) != value)
        fuzz::failed("the value written does not read back from the file's bytes");
    return 0;
}
