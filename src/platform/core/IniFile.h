#pragma once

#include <QString>

#include <optional>

namespace platform {

// A settings file in the INI format, read and written one key at a time.
// Creating the object touches no file. Reads never fail: a missing or
// unreadable file, section or key gives the default. A write changes only its
// own key's line and throws std::runtime_error when the file can't be written.
// The file is found without regard to the letter case of its name.
class IniFile {
public:
    // The longest value a read yields; longer values are cut.
    static constexpr qsizetype kMaxValueLength = 2047;

    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString &fileName() const { return m_path; }

    QString readString(const QString &section, const QString &key, const QString &def) const;
    // A number as parseInteger() reads it; anything else gives `def`.
    qint32 readInteger(const QString &section, const QString &key, qint32 def) const;
    // The integer with the default 0 or 1; on when it is not 0.
    bool readBool(const QString &section, const QString &key, bool def) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    // Signed decimal.
    void writeInteger(const QString &section, const QString &key, qint32 value);
    // "1" or "0".
    void writeBool(const QString &section, const QString &key, bool value);

    // After leading blanks: an optional sign and decimal digits within the
    // signed 32-bit range, or hexadecimal digits behind "$", "x", "X", "0x" or
    // "0X" (no sign) whose value fits in 32 bits, taken as signed. Nothing else.
    static std::optional<qint32> parseInteger(QStringView text);

private:
    QString m_path;
};

} // namespace platform
