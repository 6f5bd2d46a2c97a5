/*
 * Reads and writes single values of the INI file at m_path, loading the file anew on every call.
 * Reads go through an IniDocument lookup with quotes stripped and length capped, and the integer
 * and boolean reads build on readString. Writes load the current bytes, change one line through
 * IniDocument and replace the file as a whole through QSaveFile. Read failures fall back to the
 * default, while write failures throw std::runtime_error naming the operation and the path.
 */
#include "platform/core/IniFile.h"

#include "platform/core/FilePaths.h"
#include "platform/core/IniDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <limits>
#include <stdexcept>

namespace platform {

namespace {

[[noreturn]] void fail(const QString &what, const QString &path)
{
    // The message reads, for example, "Cannot write /home/u/app.ini".
    throw std::runtime_error(QStringLiteral("%1 %2").arg(what, path).toStdString());
}

// A value fully enclosed in matching quotes loses them.
QString withoutQuotes(const QString &value)
{
    // "'abc'" becomes "abc", while "\"abc'" and a lone "\"" stay as they are.
    if (value.size() >= 2 && value.front() == value.back()
        && (value.front() == u'"' || value.front() == u'\''))
        return value.mid(1, value.size() - 2);
    return value;
}

int digitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return 10 + (u - u'a');
    if (u >= u'A' && u <= u'F')
        return 10 + (u - u'A');
    // 99 is at least any base used, so a character that is no digit rejects the whole number.
    return 99;
}

// At least one digit of `base` and nothing else, with a value of 32 bits at most.
std::optional<quint32> parseDigits(QStringView digits, int base)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : digits) {
        const int digit = digitValue(c);
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit; before the step the value is at most 0xFFFFFFFF, so value * 16
        // + 15 still fits in 64 bits.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return quint32(value);
}

} // namespace

std::optional<qint32> IniFile::parseInteger(QStringView text)
{
    qsizetype i = 0;
    // Only leading spaces and tabs are skipped; any trailing character makes parseDigits fail.
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    text = text.mid(i);
    if (text.isEmpty())
        return std::nullopt;

    // Hex takes the prefixes "$", "x" or "0x" in either case and no sign.
    if (text[0] == u'$' || text[0] == u'x' || text[0] == u'X'
        || (text.size() > 1 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X'))) {
        const qsizetype prefix = text[0] == u'0' ? 2 : 1;
        const auto value = parseDigits(text.mid(prefix), 16);
        // The 32-bit pattern is read as signed, so "$FFFFFFFF" yields -1.
        return value ? std::optional<qint32>(qint32(*value)) : std::nullopt;
    }

    const bool negative = text[0] == u'-';
    if (negative || text[0] == u'+')
        text = text.mid(1);
    const auto magnitude = parseDigits(text, 10);
    if (!magnitude)
        return std::nullopt;
    // "-2147483648" has a magnitude that fits in 32 bits and negates into range, whereas
    // "2147483648" fails the range check below.
    const qint64 value = negative ? -qint64(*magnitude) : qint64(*magnitude);
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    QFile file(resolvePathIgnoringCase(m_path));
    // A missing or unreadable file gives the default.
    if (!file.open(QIODevice::ReadOnly))
        return def;
    const auto value = IniDocument::fromBytes(file.readAll()).value(section, key);
    if (!value)
        return def;
    QString text = withoutQuotes(*value);
    if (text.size() > kMaxValueLength) {
        qsizetype cut = kMaxValueLength;
        // A high surrogate at the cut would leave half a pair, so the cut moves back one to drop
        // the pair whole.
        if (text[cut - 1].isHighSurrogate())
            --cut; // never half a character
        text.truncate(cut);
    }
    return text;
}

qint32 IniFile::readInteger(const QString &section, const QString &key, qint32 def) const
{
    // A missing key yields the empty string, which fails to parse, so the default comes back.
    return parseInteger(readString(section, key, QString())).value_or(def);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any non-zero number reads as true; text that is no number gives the default.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString path = resolvePathIgnoringCase(m_path);
    const QFileInfo info(path);
    QByteArray bytes;
    // A missing file starts from empty bytes, so setValue creates the section and key from
    // scratch.
    if (info.exists()) {
        // A read-only file stays as it is, also where the folder would allow
        // replacing it.
        if (!info.isWritable())
            fail(QStringLiteral("Cannot write"), path);
        QFile current(path);
        if (!current.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Cannot read"), path);
        bytes = current.readAll();
    }

    IniDocument doc = IniDocument::fromBytes(bytes);
    doc.setValue(section, key, value);

    // Written beside the old file and then renamed over it, so that a failed
    // write never leaves a half-written file.
    QSaveFile out(path);
    // The resolved path is used, so a file found under a different letter case is replaced rather
    // than a second one created.
    if (!out.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot create"), path);
    const QByteArray content = doc.toBytes();
    if (out.write(content) != content.size() || !out.commit())
        fail(QStringLiteral("Cannot write"), path);
}

void IniFile::writeInteger(const QString &section, const QString &key, qint32 value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace platform
