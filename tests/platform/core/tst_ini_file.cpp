/*
 * Qt tests for IniFile, a reader and writer of sectioned key=value settings files, and for the
 * Cp1251 code page helper. Read tests write raw bytes with writeBytes, open an IniFile on them and
 * compare what readString, readInteger or readBool return against a given default. Write tests
 * call a write method and compare the resulting bytes through readBytes, checking that other
 * lines, line ends, the byte order mark and the file's encoding stay as they were. init runs
 * before every test row and gives it a fresh temporary folder through m_dir, so no file carries
 * over between rows.
 */
#include "platform/core/Cp1251.h"
#include "platform/core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <stdexcept>
#include <unistd.h>

using platform::IniFile;

namespace {

// A layout setting in the signed decimal form the settings file stores, used as the read default
// so that a fallback is told apart from a parsed 0.
constexpr qint32 kRussianLayout = 68748313; // 0x04190419

// An unopenable file gives an empty array, so a missing file and an empty one compare the same.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check here is recorded as a test failure but returns only from this helper, not from
// the calling test.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void init();

    void numbers_data();
    void numbers();
    void booleans_data();
    void booleans();
    void noFileGivesDefaultsAndTouchesNothing();
    void onlyTableName();
    void namesMatchWithoutRegardToCase_data();
    void namesMatchWithoutRegardToCase();
    void valueText_data();
    void valueText();
    void longValueIsCut();
    void cp1251FileIsRead();

    void writeKeepsEveryOtherLine_data();
    void writeKeepsEveryOtherLine();
    void negativeIntegerRoundTrip_data();
    void negativeIntegerRoundTrip();
    void writeBoolWritesOneOrZero();
    void writeFailureThrows_data();
    void writeFailureThrows();
    void readOnlyFileIsNotReplaced();
    void fileFoundWithoutRegardToCase();

private:
    // Recreated by init for every test row; path() joins a name onto this folder, so it depends on
    // init having run.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestIniFile::init()
{
    // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder together
    // with everything the last row left there.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestIniFile::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<qint32>("value");
    // Accepted forms are optional leading blanks, then an optional sign and decimal digits, or a
    // "$", "x", "X", "0x" or "0X" prefix with hex digits and no sign. Decimal must fit qint32; hex
    // may use all 32 bits and is taken as the bit pattern. The value column is checked only when
    // isNumber is true.
    const qint32 min = std::numeric_limits<qint32>::min();
    const qint32 max = std::numeric_limits<qint32>::max();
    QTest::newRow("decimal") << "68748313" << true << kRussianLayout;
    QTest::newRow("leading blanks") << "   42" << true << 42;
    QTest::newRow("plus") << "+7" << true << 7;
    QTest::newRow("negative") << "-123" << true << -123;
    QTest::newRow("leading zeros") << "00012" << true << 12;
    QTest::newRow("zero") << "0" << true << 0;
    QTest::newRow("largest") << "2147483647" << true << max;
    QTest::newRow("smallest") << "-2147483648" << true << min;
    // One past either end of the 32-bit range is refused, not wrapped.
    QTest::newRow("above range") << "2147483648" << false << 0;
    QTest::newRow("below range") << "-2147483649" << false << 0;
    // Too many digits even for 64 bits are refused as well.
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << false << 0;
    QTest::newRow("$") << "$04190419" << true << kRussianLayout;
    QTest::newRow("x") << "x04190419" << true << kRussianLayout;
    QTest::newRow("X") << "X04190419" << true << kRussianLayout;
    QTest::newRow("0x") << "0x04190419" << true << kRussianLayout;
    QTest::newRow("0X") << "0X04190419" << true << kRussianLayout;
    QTest::newRow("hex lower case digits") << "$ff" << true << 255;
    // Hex is read as qint32 bits, so 0xFFFFFFFF gives -1 and $80000000 the smallest value.
    QTest::newRow("hex top bit set is negative") << "0xFFFFFFFF" << true << -1;
    QTest::newRow("hex smallest") << "$80000000" << true << min;
    // Leading zeros beyond eight hex digits are allowed; only a significant digit past 32 bits, as
    // in $100000000, makes the text no number.
    QTest::newRow("hex leading zeros") << "$0000000004190419" << true << kRussianLayout;
    QTest::newRow("hex beyond 32 bits") << "$100000000" << false << 0;
    QTest::newRow("prefix only $") << "$" << false << 0;
    QTest::newRow("prefix only 0x") << "0x" << false << 0;
    QTest::newRow("prefix only x") << "x" << false << 0;
    // A sign is never allowed together with a hex prefix.
    QTest::newRow("minus before $") << "-$10" << false << 0;
    QTest::newRow("plus before 0x") << "+0x10" << false << 0;
    QTest::newRow("minus before 0x") << "-0x10" << false << 0;
    // Blanks count only before the number; one after a prefix or between digits makes the text no
    // number.
    QTest::newRow("blank after prefix") << "$ 10" << false << 0;
    QTest::newRow("bad hex digit") << "0x1g" << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("two signs") << "--1" << false << 0;
    QTest::newRow("trailing letter") << "12a" << false << 0;
    QTest::newRow("inner blank") << "1 2" << false << 0;
    QTest::newRow("fraction") << "1.5" << false << 0;
    QTest::newRow("exponent") << "1e3" << false << 0;
    QTest::newRow("word") << "yes" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    // A letter that looks like a digit is no digit.
    QTest::newRow("Cyrillic digits look-alike") << "З" << false << 0;
}

void TestIniFile::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(qint32, value);

    // parseInteger returns an empty optional for text that is no number, so the value is
    // dereferenced only when one is present.
    const auto parsed = IniFile::parseInteger(text);
    QCOMPARE(parsed.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*parsed, value);

    // The same through a settings file: not a number reads as the default.
    writeBytes(path("ABONIX.INI"), "[Keyboard]\r\nLayout=" + text.toUtf8() + "\r\n");
    IniFile ini(path("ABONIX.INI"));
    QCOMPARE(ini.readInteger("Keyboard", "Layout", kRussianLayout), isNumber ? value : kRussianLayout);
}

void TestIniFile::booleans_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("def");
    QTest::addColumn<bool>("expected");
    // Any number other than zero reads as true and zero as false; text that is no number, such as
    // "yes" or "true", an empty value and a missing key all give the default.
    QTest::newRow("1") << QByteArray("[Options]\r\nInstantSearch=1\r\n") << false << true;
    QTest::newRow("2") << QByteArray("[Options]\r\nInstantSearch=2\r\n") << false << true;
    QTest::newRow("-1") << QByteArray("[Options]\r\nInstantSearch=-1\r\n") << false << true;
    QTest::newRow("hex") << QByteArray("[Options]\r\nInstantSearch=$10\r\n") << false << true;
    QTest::newRow("0") << QByteArray("[Options]\r\nInstantSearch=0\r\n") << true << false;
    QTest::newRow("yes, default off") << QByteArray("[Options]\r\nInstantSearch=yes\r\n") << false << false;
    QTest::newRow("true, default off") << QByteArray("[Options]\r\nInstantSearch=true\r\n") << false << false;
    QTest::newRow("true, default on") << QByteArray("[Options]\r\nInstantSearch=true\r\n") << true << true;
    QTest::newRow("empty value") << QByteArray("[Options]\r\nInstantSearch=\r\n") << false << false;
    QTest::newRow("no key, default on") << QByteArray("[Options]\r\n") << true << true;
}

void TestIniFile::booleans()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, def);
    QFETCH(bool, expected);
    writeBytes(path("ABONIX.INI"), content);
    QCOMPARE(IniFile(path("ABONIX.INI")).readBool("Options", "InstantSearch", def), expected);
}

void TestIniFile::noFileGivesDefaultsAndTouchesNothing()
{
    const IniFile ini(path("ABONIX.INI"));
    QCOMPARE(ini.readString("Data", "TableName", ""), QString());
    QCOMPARE(ini.readString("Data", "TableName", "abonix.cds"), QString("abonix.cds"));
    QCOMPARE(ini.readBool("Options", "InstantSearch", false), false);
    QCOMPARE(ini.readInteger("Keyboard", "Layout", kRussianLayout), kRussianLayout);
    // Reading never creates the file: after four reads from a missing file the temporary folder is
    // still empty.
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TestIniFile::onlyTableName()
{
    // A file with one section gives its value, while keys of sections it lacks read as their
    // defaults.
    writeBytes(path("ABONIX.INI"), "[Data]\r\nTableName=abonix.xml\r\n");
    const IniFile ini(path("ABONIX.INI"));
    QCOMPARE(ini.readString("Data", "TableName", ""), QString("abonix.xml"));
    QCOMPARE(ini.readBool("Options", "InstantSearch", false), false);
    QCOMPARE(ini.readInteger("Keyboard", "Layout", kRussianLayout), kRussianLayout);
}

void TestIniFile::namesMatchWithoutRegardToCase_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::newRow("upper case in file") << QByteArray("[DATA]\r\nTABLENAME=v\r\n") << "Data" << "TableName";
    QTest::newRow("lower case in file") << QByteArray("[data]\r\ntablename=v\r\n") << "Data" << "TableName";
    QTest::newRow("lower case asked") << QByteArray("[Data]\r\nTableName=v\r\n") << "data" << "tablename";
    // Blanks around the brackets, around the section name inside them and around the key are all
    // ignored.
    QTest::newRow("blanks around names") << QByteArray("  [ Data ]  \r\n  TableName  =  v  \r\n") << "Data" << "TableName";
    // Case is ignored beyond ASCII too, so upper-case Cyrillic names in the file match lower-case
    // names asked for.
    QTest::newRow("Cyrillic") << QByteArray("[ДАННЫЕ]\r\nИМЯ=v\r\n") << "данные" << "имя";
    // Sections after the first are searched as well.
    QTest::newRow("second section of the file") << QByteArray("[Options]\r\nA=1\r\n[Data]\r\nTableName=v\r\n") << "Data" << "TableName";
}

void TestIniFile::namesMatchWithoutRegardToCase()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    writeBytes(path("ABONIX.INI"), content);
    QCOMPARE(IniFile(path("ABONIX.INI")).readString(section, key, "default"), QString("v"));
}

void TestIniFile::valueText_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks around") << QByteArray("[Data]\r\nTableName=  a b  \r\n") << "a b";
    QTest::newRow("tab around") << QByteArray("[Data]\r\nTableName=\ta\t\r\n") << "a";
    // One pair of matching quotes, double or single, around the whole value is removed, and the
    // blanks inside them stay; a lone quote or two different quotes are kept as text.
    QTest::newRow("double quotes") << QByteArray("[Data]\r\nTableName=\" a \"\r\n") << " a ";
    QTest::newRow("single quotes") << QByteArray("[Data]\r\nTableName='a'\r\n") << "a";
    QTest::newRow("quotes that don't match") << QByteArray("[Data]\r\nTableName=\"a'\r\n") << "\"a'";
    QTest::newRow("one quote") << QByteArray("[Data]\r\nTableName=\"\r\n") << "\"";
    QTest::newRow("inner quotes stay") << QByteArray("[Data]\r\nTableName=a \"b\" c\r\n") << "a \"b\" c";
    // The line splits at its first "=" only.
    QTest::newRow("equals sign in value") << QByteArray("[Data]\r\nTableName=a=b\r\n") << "a=b";
    // A key present with an empty value reads as empty, not as the default.
    QTest::newRow("empty value is no default") << QByteArray("[Data]\r\nTableName=\r\n") << "";
    // With duplicates, the earliest key wins, and so does the earliest of two sections with the
    // same name.
    QTest::newRow("first key wins") << QByteArray("[Data]\r\nTableName=1\r\nTableName=2\r\n") << "1";
    QTest::newRow("first section wins") << QByteArray("[Data]\r\nTableName=1\r\n[Data]\r\nTableName=2\r\n") << "1";
    // A line starting with ";" is a comment and holds no key.
    QTest::newRow("comment is no key") << QByteArray("[Data]\r\n;TableName=1\r\n") << "default";
    QTest::newRow("key of another section") << QByteArray("[Options]\r\nTableName=1\r\n[Data]\r\n") << "default";
    // Keys above the first section header belong to no section.
    QTest::newRow("key before any section") << QByteArray("TableName=1\r\n[Data]\r\n") << "default";
    // LF-only line ends and a last line without its end read the same as CRLF lines.
    QTest::newRow("LF line ends") << QByteArray("[Data]\nTableName=a.xml\n") << "a.xml";
    QTest::newRow("no final line end") << QByteArray("[Data]\r\nTableName=a.xml") << "a.xml";
    // The three leading bytes of a UTF-8 byte order mark are skipped before the first line is
    // read.
    QTest::newRow("UTF-8 byte order mark") << QByteArray("\xEF\xBB\xBF[Data]\r\nTableName=a\r\n") << "a";
    // Only the file's first bytes can be its mark: further on, they are
    // characters of the line, in UTF-8 as in windows-1251, where they read
    // as three letters.
    QTest::newRow("byte order mark inside the file")
        << QByteArray("[Options]\r\n\xEF\xBB\xBF[Data]\r\nTableName=a\r\n") << "default";
    QTest::newRow("UTF-8 Cyrillic") << QByteArray("[Data]\r\nTableName=справочник.xml\r\n") << "справочник.xml";
}

void TestIniFile::valueText()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    writeBytes(path("ABONIX.INI"), content);
    QCOMPARE(IniFile(path("ABONIX.INI")).readString("Data", "TableName", "default"), expected);
}

void TestIniFile::longValueIsCut()
{
    // 2046 'a's plus "bcdef" is 2051 characters; the read keeps kMaxValueLength of them, and the
    // expected text of 2046 'a's and "b" pins that length at 2047.
    const QByteArray value = QByteArray(2046, 'a') + "bcdef";
    writeBytes(path("ABONIX.INI"), "[Data]\r\nTableName=" + value + "\r\n");
    const QString read = IniFile(path("ABONIX.INI")).readString("Data", "TableName", "");
    QCOMPARE(read.size(), IniFile::kMaxValueLength);
    QCOMPARE(read, QString(QByteArray(2046, 'a') + "b"));
}

void TestIniFile::cp1251FileIsRead()
{
    // The comment and value are encoded in windows-1251, and the value must come back as the same
    // Cyrillic text, Ё and the numero sign included.
    const QByteArray content = "[Data]\r\n; " + platform::Cp1251::encode(u"Звонбук") + "\r\nTableName="
                               + platform::Cp1251::encode(u"Ёлки №1.xml") + "\r\n";
    writeBytes(path("ABONIX.INI"), content);
    QCOMPARE(IniFile(path("ABONIX.INI")).readString("Data", "TableName", ""), QString("Ёлки №1.xml"));
    // Every byte of the code page comes back as it was.
    QByteArray all;
    // All 256 byte values must survive decoding and encoding again, so each byte maps to a
    // character of its own.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QCOMPARE(platform::Cp1251::encode(platform::Cp1251::decode(all)), all);
    // A character the code page lacks, here one outside the Basic Multilingual Plane, becomes a
    // single "?", not one per UTF-16 unit.
    QCOMPARE(platform::Cp1251::encode(u"a😀b"), QByteArray("a?b"));
}

void TestIniFile::writeKeepsEveryOtherLine_data()
{
    // Each row gives the file's bytes before one writeString, or no file when exists is false, and
    // the exact bytes expected afterwards.
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    // A missing file is created with CRLF line ends, the same as an empty file gets.
    QTest::newRow("no file: created")
        << false << QByteArray() << "Options" << "InstantSearch" << "1"
        << QByteArray("[Options]\r\nInstantSearch=1\r\n");
    QTest::newRow("empty file")
        << true << QByteArray() << "Options" << "InstantSearch" << "1"
        << QByteArray("[Options]\r\nInstantSearch=1\r\n");
    // Replacing a key rewrites only its line, as key=value without blanks; comments, blank lines,
    // other keys and the spacing of other lines stay byte for byte.
    QTest::newRow("replace, other lines kept")
        << true
        << QByteArray("; settings\r\n[Data]\r\n  TableName = C:\\x.cds  \r\n\r\n[Options]\r\nInstantSearch = 0\r\nOther=5\r\n\r\n")
        << "Options" << "InstantSearch" << "1"
        << QByteArray("; settings\r\n[Data]\r\n  TableName = C:\\x.cds  \r\n\r\n[Options]\r\nInstantSearch=1\r\nOther=5\r\n\r\n");
    // The line keeps the file's own spelling of section and key, and only the value changes.
    QTest::newRow("replace key written in another case")
        << true << QByteArray("[OPTIONS]\r\ninstantsearch=0\r\n") << "Options" << "InstantSearch" << "1"
        << QByteArray("[OPTIONS]\r\ninstantsearch=1\r\n");
    // A new key goes right after the section's last key line, before the blank line that separates
    // it from the next section.
    QTest::newRow("add key at the end of its section")
        << true << QByteArray("[Options]\r\nA=1\r\n\r\n[Keyboard]\r\nX=2\r\n") << "Options" << "InstantSearch" << "0"
        << QByteArray("[Options]\r\nA=1\r\nInstantSearch=0\r\n\r\n[Keyboard]\r\nX=2\r\n");
    // In a section without keys, the new key goes directly under its header.
    QTest::newRow("add key to a section without keys")
        << true << QByteArray("[Keyboard]\r\n[Data]\r\nTableName=a\r\n") << "Keyboard" << "Layout" << "1"
        << QByteArray("[Keyboard]\r\nLayout=1\r\n[Data]\r\nTableName=a\r\n");
    // A new section is appended after one blank line.
    QTest::newRow("add section at the end")
        << true << QByteArray("[Data]\r\nTableName=a.xml\r\n") << "Keyboard" << "Layout" << "-123"
        << QByteArray("[Data]\r\nTableName=a.xml\r\n\r\n[Keyboard]\r\nLayout=-123\r\n");
    // When the last line lacks its line end, one is added before the blank line and the new
    // section.
    QTest::newRow("add section, last line without line end")
        << true << QByteArray("[Data]\r\nTableName=a.xml") << "Options" << "InstantSearch" << "1"
        << QByteArray("[Data]\r\nTableName=a.xml\r\n\r\n[Options]\r\nInstantSearch=1\r\n");
    QTest::newRow("add key, last line without line end")
        << true << QByteArray("[Options]\r\nA=1") << "Options" << "InstantSearch" << "1"
        << QByteArray("[Options]\r\nA=1\r\nInstantSearch=1\r\n");
    // A replaced last line still has no line end.
    QTest::newRow("replace last line without line end")
        << true << QByteArray("[Options]\r\nInstantSearch=0") << "Options" << "InstantSearch" << "1"
        << QByteArray("[Options]\r\nInstantSearch=1");
    // New lines take the line end the file already uses, so a file of LF lines gets LF.
    QTest::newRow("LF file gets LF lines")
        << true << QByteArray("[Data]\nTableName=a.xml\n") << "Options" << "InstantSearch" << "1"
        << QByteArray("[Data]\nTableName=a.xml\n\n[Options]\nInstantSearch=1\n");
    // Each existing line keeps its own line end, even in a file with both kinds.
    QTest::newRow("mixed line ends kept")
        << true << QByteArray("[Options]\r\nInstantSearch=0\nA=1\r\n") << "Options" << "InstantSearch" << "1"
        << QByteArray("[Options]\r\nInstantSearch=1\nA=1\r\n");
    QTest::newRow("UTF-8 byte order mark kept")
        << true << QByteArray("\xEF\xBB\xBF[Options]\r\nInstantSearch=0\r\n") << "Options" << "InstantSearch" << "1"
        << QByteArray("\xEF\xBB\xBF[Options]\r\nInstantSearch=1\r\n");
    QTest::newRow("UTF-8 Cyrillic")
        << true << QByteArray("; Звонбук\r\n") << "Данные" << "Имя" << "Ёж"
        << QByteArray("; Звонбук\r\n\r\n[Данные]\r\nИмя=Ёж\r\n");
    // A windows-1251 file gets its new text encoded in windows-1251 too, so the file stays in one
    // encoding.
    QTest::newRow("windows-1251 file stays windows-1251")
        << true << ("; " + platform::Cp1251::encode(u"Звонбук") + "\r\n[Options]\r\nInstantSearch=0\r\n")
        << "Options" << "Note" << "Да"
        << ("; " + platform::Cp1251::encode(u"Звонбук") + "\r\n[Options]\r\nInstantSearch=0\r\nNote="
            + platform::Cp1251::encode(u"Да") + "\r\n");
}

void TestIniFile::writeKeepsEveryOtherLine()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    const QString file = path("ABONIX.INI");
    if (exists)
        writeBytes(file, before);
    IniFile ini(file);
    ini.writeString(section, key, value);
    QCOMPARE(readBytes(file), after);
    // The object that wrote must read the new value back.
    QCOMPARE(ini.readString(section, key, "default"), value);
    // Exactly one file, hidden ones included, is left in the folder, so the write leaves no
    // temporary or backup file beside the settings file.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"ABONIX.INI"});
}

void TestIniFile::negativeIntegerRoundTrip_data()
{
    QTest::addColumn<qint32>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("-123") << qint32(-123) << QByteArray("-123");
    // A value with the top bit set is written as signed decimal, here -268303351.
    QTest::newRow("top bit set") << qint32(quint32(0xF0020409)) << QByteArray("-268303351");
    QTest::newRow("Russian layout") << kRussianLayout << QByteArray("68748313");
    QTest::newRow("smallest") << std::numeric_limits<qint32>::min() << QByteArray("-2147483648");
}

void TestIniFile::negativeIntegerRoundTrip()
{
    QFETCH(qint32, value);
    QFETCH(QByteArray, text);
    IniFile ini(path("ABONIX.INI"));
    ini.writeInteger("Keyboard", "Layout", value);
    // Writing into a missing file creates it with just this section and key.
    QCOMPARE(readBytes(path("ABONIX.INI")), "[Keyboard]\r\nLayout=" + text + "\r\n");
    QCOMPARE(ini.readInteger("Keyboard", "Layout", 0), value);
}

void TestIniFile::writeBoolWritesOneOrZero()
{
    IniFile ini(path("ABONIX.INI"));
    ini.writeBool("Options", "InstantSearch", true);
    // true is written as 1.
    QCOMPARE(readBytes(path("ABONIX.INI")), QByteArray("[Options]\r\nInstantSearch=1\r\n"));
    ini.writeBool("Options", "InstantSearch", false);
    // false is written as 0, and the second write replaces the line instead of adding another.
    QCOMPARE(readBytes(path("ABONIX.INI")), QByteArray("[Options]\r\nInstantSearch=0\r\n"));
}

void TestIniFile::writeFailureThrows_data()
{
    // The three rows cover a missing folder, a path part that is a plain file, and a path that
    // names a folder.
    QTest::addColumn<QString>("relativePath");
    QTest::newRow("folder missing") << "missing/Abonix.INI";
    QTest::newRow("parent is a file") << "plain/Abonix.INI";
    QTest::newRow("path is a folder") << "folder";
}

void TestIniFile::writeFailureThrows()
{
    QFETCH(QString, relativePath);
    // Every row gets both the plain file and the empty folder, so each path meets its obstacle.
    writeBytes(path("plain"), "not a folder");
    QVERIFY(QDir(m_dir->path()).mkdir("folder"));
    IniFile ini(path(relativePath));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ini.writeBool("Options", "InstantSearch", true));
    // The failed write must leave everything as it was: the plain file's bytes, exactly the two
    // entries, and nothing inside the folder.
    QCOMPARE(readBytes(path("plain")), QByteArray("not a folder"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"folder", "plain"}));
    QVERIFY(QDir(path("folder")).isEmpty());
}

void TestIniFile::readOnlyFileIsNotReplaced()
{
    // The super-user ignores permission bits, so the write would not be refused; the test is
    // skipped then.
    if (::geteuid() == 0)
        QSKIP("File permissions don't stop the super-user.");
    const QByteArray before = "[Options]\r\nInstantSearch=0\r\n";
    writeBytes(path("ABONIX.INI"), before);
    // With only the owner's read bit set, the write must throw and leave the bytes unchanged, even
    // though the folder itself stays writable.
    QVERIFY(QFile::setPermissions(path("ABONIX.INI"), QFile::ReadOwner));
    IniFile ini(path("ABONIX.INI"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, ini.writeBool("Options", "InstantSearch", true));
    QCOMPARE(readBytes(path("ABONIX.INI")), before);
}

void TestIniFile::fileFoundWithoutRegardToCase()
{
    // The file exists in lower case while the IniFile is given the upper-case name.
    writeBytes(path("abonix.ini"), "[Data]\r\nTableName=found\r\n");
    IniFile ini(path("ABONIX.INI"));
    QCOMPARE(ini.readString("Data", "TableName", ""), QString("found"));
    ini.writeBool("Options", "InstantSearch", true);
    // The write goes into the file that was found and creates no upper-case twin beside it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"abonix.ini"});
    QCOMPARE(readBytes(path("abonix.ini")),
             QByteArray("[Data]\r\nTableName=found\r\n\r\n[Options]\r\nInstantSearch=1\r\n"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_ini_file.moc"
