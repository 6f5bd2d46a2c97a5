#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The Russian 8-bit code page windows-1251.
class Cp1251 {
public:
    static QString decode(QByteArrayView bytes);
    // Characters the code page lacks become "?".
    static QByteArray encode(QStringView text);
};

} // namespace platform
