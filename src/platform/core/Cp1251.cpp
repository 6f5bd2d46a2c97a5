#include "platform/core/Cp1251.h"

#include "engine/Text.h"

namespace platform {

namespace {

// The table is the engine's. 0x98, which the code page leaves unassigned,
// stands for U+0098 here, so that a settings file keeps it on a round trip.
constexpr unsigned char kUnassigned = 0x98;

char16_t toUnicode(unsigned char byte)
{
    if (byte == kUnassigned)
        return kUnassigned;
    return engine::text::cp1251ToUnicode(byte);
}

char fromUnicode(char16_t unit)
{
    if (unit == kUnassigned)
        return char(kUnassigned);
    const int byte = engine::text::unicodeToCp1251(unit);
    return byte < 0 ? '?' : char(byte);
}

} // namespace

QString Cp1251::decode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(toUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

QByteArray Cp1251::encode(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the code page: one "?"
        bytes.append(c.isSurrogate() ? '?' : fromUnicode(c.unicode()));
    }
    return bytes;
}

} // namespace platform
