#include "TestFiles.h"

#include "engine/BinaryDataFile.h"
#include "engine/Crc32.h"
#include "engine/DataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace enginetest;
using engine::DataFile;
using engine::DataPacket;
using engine::FieldDef;

namespace {

engine::FileOps &ops()
{
    return engine::FileOps::system();
}

// Seven text fields and two further ones (another type and a further text).
DataPacket richPacket()
{
    DataPacket p;
    const char *names[] = {"Nsa_famili", "Nsa_initsi", "Nsa_street", "Nsa_home", "Nsa_room", "Nsa_tele", "Nsa_prim"};
    const int widths[] = {20, 5, 30, 5, 5, 9, 20};
    for (int f = 0; f < 7; ++f) {
        FieldDef d;
        d.name = names[f];
        d.width = widths[f];
        p.fields.push_back(d);
    }
    p.fields[0].required = true;
    FieldDef id;
    id.name = "Id";
    id.type = "i4";
    id.extra = {{"SUBTYPE", "Autoinc"}, {"fieldname", "Номер"}};
    p.fields.push_back(id);
    FieldDef memo;
    memo.name = "Comment";
    memo.width = 200;
    p.fields.push_back(memo);
    p.params = {{"LCID", "1049"}, {"NOTE", "справочник"}};
    p.records = engine::RecordStore(9);
    const std::vector<std::vector<std::string>> rows = {
        {"ЁЛКИН", "Ё.Ё.", "ЩОРСА", "1а", "2", "1234567", "", "17", "тёплый «дом» №5"},
        {"O'BRIEN & SONS", "<A>", "\"QUOTED\"", "", "", "", "tab\there", "", "line one\nline two\r\n"},
        {"", "", "", "", "", "", "", "", ""},
        {"ЖУКОВ", "Г.К.", "АРБАТ", "33", "44", "7777777", "*", "-5", "   leading and trailing   "},
    };
    for (const auto &r : rows)
        p.records.append(std::span<const std::string>(r));
    return p;
}

void expectSamePacket(const DataPacket &a, const DataPacket &b)
{
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (std::size_t f = 0; f < a.fields.size(); ++f) {
        EXPECT_EQ(a.fields[f].name, b.fields[f].name);
        EXPECT_EQ(a.fields[f].type, b.fields[f].type);
        EXPECT_EQ(a.fields[f].width, b.fields[f].width);
        EXPECT_EQ(a.fields[f].required, b.fields[f].required);
        EXPECT_EQ(a.fields[f].extra, b.fields[f].extra);
    }
    EXPECT_EQ(a.params, b.params);
    ASSERT_EQ(a.records.size(), b.records.size());
    for (std::size_t r = 0; r < a.records.size(); ++r) {
        for (int f = 0; f < a.records.fieldCount(); ++f)
            EXPECT_EQ(a.records.value(r, f), b.records.value(r, f)) << "record " << r << " field " << f;
    }
}

class RoundTrip : public ::testing::TestWithParam<const char *> {};

TEST_P(RoundTrip, KeepsEveryFieldAndValue)
{
    TempDir dir;
    const std::string name = dir.file(GetParam());
    const DataPacket original = richPacket();
    DataFile::save(name, original, ops());
    const std::string bytes = readFile(name);
    EXPECT_EQ(bytes.starts_with("<?xml"), DataFile::savesAsXml(name));
    const auto loaded = DataFile::load(name, ops());
    ASSERT_TRUE(loaded);
    expectSamePacket(original, *loaded);

    // The form is told from the content, whatever the name says.
    const std::string other = dir.file(DataFile::savesAsXml(name) ? "copy.cds" : "copy.xml");
    writeFile(other, bytes);
    const auto again = DataFile::load(other, ops());
    ASSERT_TRUE(again);
    expectSamePacket(original, *again);
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip, ::testing::Values("abonix.xml", "ABONIX.XML", "abonix.cds", "abonix"));

TEST(DataFileForm, XmlOnlyForTheXmlExtensionInAnyCase)
{
    const std::pair<const char *, bool> cases[] = {
        {"abonix.xml", true}, {"ABONIX.XML", true}, {"a.Xml", true},       {"/data/.xml", true},
        {"abonix.cds", false}, {"abonix", false},   {"a.xml.bak", false}, {"dir.xml/abonix", false},
        {"a.xmlx", false},     {"xml", false},      {"", false}};
    for (const auto &[name, xml] : cases)
        EXPECT_EQ(DataFile::savesAsXml(name), xml) << name;
}

TEST(XmlForm, EmptyValuesAreLeftOutAndRequiredIsMarked)
{
    TempDir dir;
    DataFile::save(dir.file("a.xml"), richPacket(), ops());
    const std::string xml = readFile(dir.file("a.xml"));
    EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    EXPECT_NE(xml.find("<FIELD attrname=\"Nsa_famili\" fieldtype=\"string\" WIDTH=\"20\" required=\"true\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<ROW/>"), std::string::npos);
    EXPECT_NE(xml.find("Nsa_famili=\"O'BRIEN &amp; SONS\" Nsa_initsi=\"&lt;A&gt;\" Nsa_street=\"&quot;QUOTED&quot;\" "
                       "Nsa_prim=\"tab&#9;here\" Comment=\"line one&#10;line two&#13;&#10;\"/>"),
              std::string::npos);
}

std::string cp1251Xml(const std::string &declaration)
{
    // ИВАНОВ, Ёж, №5 in windows-1251.
    return declaration +
           "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"Nsa_famili\" fieldtype=\"string\" "
           "WIDTH=\"20\"/><FIELD attrname=\"Nsa_prim\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS><PARAMS/></METADATA>"
           "<ROWDATA><ROW Nsa_famili=\"\xC8\xC2\xC0\xCD\xCE\xC2\" Nsa_prim=\"\xA8\xE6 \xB9\x35\"/></ROWDATA></DATAPACKET>";
}

class Cp1251Xml : public ::testing::TestWithParam<std::string> {};

TEST_P(Cp1251Xml, IsReadAsWindows1251)
{
    TempDir dir;
    writeFile(dir.file("old.xml"), cp1251Xml(GetParam()));
    const auto p = DataFile::load(dir.file("old.xml"), ops());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->records.size(), 1u);
    EXPECT_EQ(p->records.value(0, 0), "ИВАНОВ");
    EXPECT_EQ(p->records.value(0, 1), "Ёж №5");
}

INSTANTIATE_TEST_SUITE_P(Declarations, Cp1251Xml,
                         ::testing::Values("<?xml version=\"1.0\" encoding=\"windows-1251\"?>",
                                           "<?xml version=\"1.0\" encoding=\"Windows-1251\" standalone=\"yes\"?>\n",
                                           "<?xml version=\"1.0\" standalone=\"yes\"?>", ""));

TEST(XmlForm, UndeclaredValidUtf8IsReadAsUtf8)
{
    TempDir dir;
    writeFile(dir.file("u.xml"), directoryXml(sampleRows()).substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>").size()));
    const auto p = DataFile::load(dir.file("u.xml"), ops());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->records.value(0, 0), "ИВАНОВ");
}

TEST(XmlForm, LargeFileIsReadPieceByPiece)
{
    TempDir dir;
    std::vector<Row> rows;
    for (int i = 0; i < 30000; ++i)
        rows.push_back({"ФАМИЛИЯ" + std::to_string(i), "А.Б.", "УЛИЦА С ДЛИННЫМ НАЗВАНИЕМ", std::to_string(i % 100),
                        std::to_string(i % 7), std::to_string(2000000 + i), i % 3 ? "" : "ПРИМЕЧАНИЕ & <ЗАМЕТКА>"});
    writeFile(dir.file("big.xml"), directoryXml(rows));
    const auto p = DataFile::load(dir.file("big.xml"), ops());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->records.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); r += 997) {
        for (int f = 0; f < 7; ++f)
            EXPECT_EQ(p->records.value(r, f), rows[r][static_cast<std::size_t>(f)]);
    }
}

struct Broken {
    const char *label;
    std::string content;
    const char *says; // part of the message
};

void PrintTo(const Broken &b, std::ostream *os)
{
    *os << b.label;
}

class BrokenXml : public ::testing::TestWithParam<Broken> {};

TEST_P(BrokenXml, FailsSayingWhatAndWhere)
{
    TempDir dir;
    const std::string name = dir.file("broken.xml");
    writeFile(name, GetParam().content);
    try {
        DataFile::load(name, ops());
        FAIL() << "read without complaint";
    } catch (const engine::DataSetError &e) {
        const std::string m = e.what();
        EXPECT_TRUE(m.starts_with("Cannot read data file " + name + ": ")) << m;
        EXPECT_NE(m.find(GetParam().says), std::string::npos) << m;
    }
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kMeta = "<METADATA><FIELDS><FIELD attrname=\"A\" fieldtype=\"string\" WIDTH=\"5\"/></FIELDS></METADATA>";

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenXml,
    ::testing::Values(
        Broken{"NoDataPacket", kHead + "<PACKET/>", "DATAPACKET element expected"},
        Broken{"NoMetadata", kHead + "<DATAPACKET><ROWDATA/></DATAPACKET>", "ROWDATA comes before METADATA"},
        Broken{"NoFields", kHead + "<DATAPACKET><METADATA><FIELDS/></METADATA></DATAPACKET>", "declares no fields"},
        Broken{"WidthNotANumber",
               kHead + "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\" WIDTH=\"x\"/></FIELDS></METADATA></DATAPACKET>",
               "WIDTH"},
        Broken{"FieldWithoutName",
               kHead + "<DATAPACKET><METADATA><FIELDS><FIELD WIDTH=\"5\"/></FIELDS></METADATA></DATAPACKET>",
               "no attrname"},
        Broken{"TwiceTheSameField",
               kHead + "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A\"/><FIELD attrname=\"a\"/></FIELDS>"
                       "</METADATA></DATAPACKET>",
               "declared twice"},
        Broken{"UnknownRowElement", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA><ROW A=\"1\"/><RAW/></ROWDATA></DATAPACKET>",
               "line 2"},
        Broken{"UnclosedAttribute", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA><ROW A=\"1/></ROWDATA></DATAPACKET>",
               "line 2"},
        Broken{"MismatchedEndTag", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"1\"></RAW>\n</ROWDATA></DATAPACKET>",
               "line 3"},
        Broken{"UnquotedValue", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n\n<ROW A=1/></ROWDATA></DATAPACKET>",
               "line 4"},
        Broken{"NestedRowContent",
               kHead + "<DATAPACKET>" + kMeta + "<ROWDATA><ROW A=\"1\"><X/></ROW></ROWDATA></DATAPACKET>", "nested"},
        Broken{"TextAfterPacket", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA/></DATAPACKET>junk", "after </DATAPACKET>"},
        Broken{"MissingEnd", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA><ROW A=\"1\"/>", "ends before </ROWDATA>"},
        Broken{"Doctype", kHead + "<!DOCTYPE x [<!ENTITY e \"v\">]><DATAPACKET>" + kMeta + "</DATAPACKET>",
               "document type"},
        Broken{"OtherEncoding", "<?xml version=\"1.0\" encoding=\"KOI8-R\"?><DATAPACKET/>", "KOI8-R"},
        Broken{"Utf16", std::string("\xFF\xFE<\0?\0", 6), "UTF-16"}),
    [](const auto &info) { return std::string(info.param.label); });

// Every cut of a valid file of either form fails cleanly (never a crash,
// never a partial directory).
class Truncated : public ::testing::TestWithParam<const char *> {};

TEST_P(Truncated, EveryCutFails)
{
    TempDir dir;
    const std::string name = dir.file(GetParam());
    DataFile::save(name, richPacket(), ops());
    const std::string whole = readFile(name);
    const std::size_t complete =
        DataFile::savesAsXml(name) ? whole.find("</DATAPACKET>") + std::string("</DATAPACKET>").size() : whole.size();
    const std::string cut = dir.file(std::string("cut-") + GetParam());
    for (std::size_t n = 1; n < complete; ++n) {
        writeFile(cut, whole.substr(0, n));
        EXPECT_THROW(DataFile::load(cut, ops()), engine::DataSetError) << n << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, Truncated, ::testing::Values("t.xml", "t.cds"));

// Damage anywhere in an XML file either still reads or fails cleanly.
TEST(XmlForm, DamagedBytesNeverCrash)
{
    TempDir dir;
    const std::string name = dir.file("d.xml");
    DataFile::save(name, richPacket(), ops());
    const std::string whole = readFile(name);
    std::mt19937 rng(2024);
    const char replacements[] = {'<', '>', '"', '\'', '&', '/', '=', ' ', '\n', 'A', '\0', '\xD0', '!', '?', ']'};
    for (int round = 0; round < 600; ++round) {
        std::string damaged = whole;
        const int changes = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < changes; ++k)
            damaged[rng() % damaged.size()] = replacements[rng() % sizeof replacements];
        writeFile(name, damaged);
        try {
            DataFile::load(name, ops());
        } catch (const engine::DataSetError &e) {
            EXPECT_TRUE(std::string(e.what()).starts_with("Cannot read data file " + name + ": ")) << e.what();
        }
    }
}

TEST(BinaryForm, EveryChangedByteIsNoticed)
{
    TempDir dir;
    const std::string name = dir.file("c.cds");
    DataFile::save(name, richPacket(), ops());
    const std::string whole = readFile(name);
    for (std::size_t i = 0; i < whole.size(); ++i) {
        std::string damaged = whole;
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        writeFile(name, damaged);
        EXPECT_THROW(DataFile::load(name, ops()), engine::DataSetError) << "byte " << i;
    }
}

std::string binaryFile(const std::string &body, std::uint32_t flags = 0)
{
    auto le = [](std::uint64_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i, v >>= 8)
            s.push_back(static_cast<char>(v & 0xFF));
        return s;
    };
    engine::Crc32 crc;
    crc.update(body.data(), body.size());
    return std::string(engine::BinaryDataFile::kMagic) + le(1, 4) + le(flags, 4) + le(body.size(), 8) + body +
           le(crc.value(), 4);
}

class ImpossibleBinary : public ::testing::TestWithParam<Broken> {};

TEST_P(ImpossibleBinary, FailsWithoutTrustingTheCounts)
{
    TempDir dir;
    const std::string name = dir.file("x.cds");
    const bool withIndexes = std::string_view(GetParam().label).starts_with("Index");
    writeFile(name, binaryFile(GetParam().content, withIndexes ? engine::BinaryDataFile::kFlagIndexes : 0));
    try {
        DataFile::load(name, ops());
        FAIL() << "read without complaint";
    } catch (const engine::DataSetError &e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    }
}

// One text field "A" with no further attributes and no parameters.
const std::string kOneField = std::string("\x01\x01" "A\x06string\x00\x00\x00\x00", 14);

INSTANTIATE_TEST_SUITE_P(
    Cases, ImpossibleBinary,
    ::testing::Values(Broken{"HugeRecordCount", kOneField + "\x80\x80\x80\x80\x80\x80\x80\x80\x10", "record count"},
                      Broken{"HugeFieldCount", "\xFF\xFF\xFF\xFF\x0F", "field count"},
                      Broken{"NoFields", std::string("\x00", 1), "field count"},
                      Broken{"TextPastTheEnd", std::string("\x01\x7F" "A", 3), "past the end"},
                      Broken{"RecordCutShort", kOneField + "\x02\x01X\x05YY", "record"},
                      Broken{"BytesAfterRecords", kOneField + "\x01\x01X!", "after the last record"},
                      // Two records "X", "Y"; the field's index must be a permutation of 0, 1.
                      Broken{"IndexRepeatsAPosition", kOneField + "\x02\x01X\x01Y" + std::string("\0\0\0\0\0\0\0\0", 8),
                             "index is damaged"},
                      Broken{"IndexPastTheRecords", kOneField + "\x02\x01X\x01Y" + std::string("\0\0\0\0\x02\0\0\0", 8),
                             "index is damaged"},
                      Broken{"IndexCutShort", kOneField + "\x02\x01X\x01Y" + std::string("\0\0\0\0", 4),
                             "indexes do not fit"},
                      Broken{"BadRequiredFlag", std::string("\x01\x01" "A\x06string\x00\x07\x00\x00\x00", 14),
                             "required flag"}),
    [](const auto &info) { return std::string(info.param.label); });

} // namespace
