/*
 * Tests the data-file layer end to end through real files in a temporary directory: DataFile::save
 * picks the XML or binary form from the name, while DataFile::load tells the form from the
 * content. Round trips of a hand-built packet and of 400 random packets must return identical
 * fields, parameters and values. The XML form is further checked for its escaping, for
 * control-character references and windows-1251 files, and for bounded heap use on large fillers.
 * Broken, cut and damaged inputs must throw DataSetError with a message naming the file, and for
 * XML the line and column. The binary form must notice every changed byte and refuse counts the
 * file cannot hold.
 */
#include "TestFiles.h"

#include "engine/BinaryDataFile.h"
#include "engine/Crc32.h"
#include "engine/DataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"
#include "engine/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <malloc.h>
#include <random>

using namespace enginetest;
using engine::DataFile;
using engine::DataPacket;
using engine::FieldDef;

namespace {

// A metadata block with one text field A, left open so the test of earlier files can append its
// own ROWDATA and closing tag.
const std::string kHeadForOld = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATAPACKET><METADATA><FIELDS>"
                                "<FIELD attrname=\"A\" fieldtype=\"string\"/></FIELDS></METADATA>";

// Loads and saves go through the system file operations, except in the heap test, which passes its
// own FileOps.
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
    // Only the first field is required, so the flag is checked both set and clear in the same
    // packet.
    p.fields[0].required = true;
    FieldDef id;
    id.name = "Id";
    id.type = "i4";
    // Extra attributes carry Cyrillic text and are compared as a whole list, so their order and
    // bytes must both survive.
    id.extra = {{"SUBTYPE", "Autoinc"}, {"fieldname", "Номер"}};
    p.fields.push_back(id);
    FieldDef memo;
    memo.name = "Comment";
    memo.width = 200;
    p.fields.push_back(memo);
    p.params = {{"LCID", "1049"}, {"NOTE", "справочник"}};
    p.records = engine::RecordStore(9);
    // The rows cover Cyrillic with Ё and typographic signs, every XML special character, tab and
    // CR/LF, an all-empty record and blanks at both ends; the all-empty record is written as
    // <ROW/>, as a later test checks.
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

// Compares two packets field by field and value by value, so a failure names the record and field;
// the ASSERTs on the counts stop the comparison before indexing past the shorter packet.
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
    // The names cover an upper-case extension and none at all; only a .xml extension in any case
    // gives the XML form.
    const std::string name = dir.file(GetParam());
    const DataPacket original = richPacket();
    DataFile::save(name, original, ops());
    const std::string bytes = readFile(name);
    // The bytes on disk must agree with savesAsXml: an XML file begins with its declaration, a
    // binary one does not.
    EXPECT_EQ(bytes.starts_with("<?xml"), DataFile::savesAsXml(name));
    const auto loaded = DataFile::load(name, ops());
    ASSERT_TRUE(loaded);
    expectSamePacket(original, *loaded);

    // The form is told from the content, whatever the name says.
    const std::string other = dir.file(DataFile::savesAsXml(name) ? "copy.cds" : "copy.xml");
    // The same bytes under a name of the other form must load the same packet.
    writeFile(other, bytes);
    const auto again = DataFile::load(other, ops());
    ASSERT_TRUE(again);
    expectSamePacket(original, *again);
}

INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip, ::testing::Values("abonix.xml", "ABONIX.XML", "abonix.cds", "abonix"));

TEST(DataFileForm, XmlOnlyForTheXmlExtensionInAnyCase)
{
    // Only a final .xml extension counts, in any case: a directory named dir.xml, a trailing .bak,
    // .xmlx and a bare xml all give the binary form, while a file named just .xml is XML.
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
    // The declaration names UTF-8 and standalone; in the field line WIDTH comes before required,
    // and a field that is not required has no required attribute.
    EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"));
    EXPECT_NE(xml.find("<FIELD attrname=\"Nsa_famili\" fieldtype=\"string\" WIDTH=\"20\" required=\"true\"/>"),
              std::string::npos);
    EXPECT_NE(xml.find("<ROW/>"), std::string::npos);
    // In the second row the empty fields are absent, &, <, > and double quotes are escaped while
    // the single quote is kept, and tab, LF and CR become numeric references so reading does not
    // turn them into blanks.
    EXPECT_NE(xml.find("Nsa_famili=\"O'BRIEN &amp; SONS\" Nsa_initsi=\"&lt;A&gt;\" Nsa_street=\"&quot;QUOTED&quot;\" "
                       "Nsa_prim=\"tab&#9;here\" Comment=\"line one&#10;line two&#13;&#10;\"/>"),
              std::string::npos);
}

// Pieces of names and texts: plain ones, and what XML cannot carry as it is.
const std::vector<std::string> kPieces = {
    "a", "Z", "_", "1", "-", ".", ":", " ", "Код", "ё", "№", "&", "<", ">", "\"", "'", "\\", "=", "_.", "_.n",
    ".2E", "\t", "\n", "\r", "\r\n", std::string("\0", 1), "\x01", "\x1F", "\x7F", "\xFF", "\xC0", "\x80",
    "\xED\xA0\x80" /* a lone surrogate */, "\xEF\xBF\xBE" /* U+FFFE */, "\xF0\x9F\x93\x9E" /* a telephone */,
    "\xC2\xA0", "&#0;", "&amp;", "]]>", "--", "?>", "xml", "ROW", "attrname", "WIDTH"};

// Joins up to maxPieces random pieces; zero pieces gives an empty string, e.g. one time in five
// when maxPieces is 4.
std::string randomText(std::mt19937 &rng, std::size_t maxPieces)
{
    std::string s;
    const std::size_t n = rng() % (maxPieces + 1);
    for (std::size_t i = 0; i < n; ++i)
        s += kPieces[rng() % kPieces.size()];
    return s;
}

DataPacket randomPacket(std::mt19937 &rng)
{
    DataPacket p;
    // One to six fields per packet.
    const std::size_t fieldCount = 1 + rng() % 6;
    while (p.fields.size() < fieldCount) {
        FieldDef f;
        // A third of the names are plain Nsa_f<n>; the rest are built from kPieces and may hold
        // anything the XML form has to encode.
        f.name = rng() % 3 == 0 ? "Nsa_f" + std::to_string(p.fields.size()) : randomText(rng, 4);
        // Names equal but for case are redrawn, since loading refuses a field declared twice in
        // any case, and empty names are redrawn since a field needs an attrname.
        const bool taken = std::any_of(p.fields.begin(), p.fields.end(), [&](const FieldDef &o) {
            return engine::text::equalsIgnoreCase(o.name, f.name);
        });
        if (f.name.empty() || taken)
            continue;
        if (rng() % 4 == 0)
            f.type = randomText(rng, 2);
        // Width is 0 in a third of the fields and otherwise 0 to 99, so a zero width must
        // round-trip as well.
        f.width = static_cast<int>(rng() % 3 == 0 ? 0 : rng() % 100);
        f.required = rng() % 2 == 0;
        for (std::size_t k = rng() % 3; k > 0; --k)
            f.extra.emplace_back(randomText(rng, 2), randomText(rng, 3));
        p.fields.push_back(f);
    }
    for (std::size_t k = rng() % 3; k > 0; --k)
        p.params.emplace_back(randomText(rng, 2), randomText(rng, 3));
    p.records = engine::RecordStore(static_cast<int>(fieldCount));
    // Zero to seven records, each value empty one time in four.
    for (std::size_t r = rng() % 8; r > 0; --r) {
        std::vector<std::string> values;
        for (std::size_t f = 0; f < fieldCount; ++f)
            values.push_back(rng() % 4 == 0 ? std::string() : randomText(rng, 6));
        p.records.append(std::span<const std::string>(values));
    }
    return p;
}

// Whatever the program can hold comes back identical from either form.
TEST(RandomDirectories, ComeBackIdenticalFromEitherForm)
{
    TempDir dir;
    std::mt19937 rng(1102);
    for (int round = 0; round < 400; ++round) {
        const DataPacket original = randomPacket(rng);
        for (const char *name : {"r.xml", "r.cds"}) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            DataFile::save(dir.file(name), original, ops());
            const auto loaded = DataFile::load(dir.file(name), ops());
            ASSERT_TRUE(loaded);
            expectSamePacket(original, *loaded);
            // Stops at the first failing round; SCOPED_TRACE already names the file and round, and
            // further rounds would only repeat the report.
            if (HasFailure())
                return;
        }
    }
}

TEST(XmlForm, NameWithABlankAndTextsXmlCannotCarryAreEncoded)
{
    TempDir dir;
    DataPacket p = richPacket();
    // A tenth field whose name holds a blank, which cannot stand as an attribute name in a ROW as
    // it is.
    p.fields.push_back(FieldDef{"Код абонента", "string", 10, false, {}});
    engine::RecordStore records(10);
    // Nsa_prim holds a NUL, which no XML text can carry, even as a reference.
    const std::vector<std::string> row = {"ИВАНОВ", "", "", "", "", "", std::string("до") + std::string(1, '\0') + "после", "", "", "A-1"};
    records.append(std::span<const std::string>(row));
    p.records = std::move(records);
    DataFile::save(dir.file("a.xml"), p, ops());
    const std::string xml = readFile(dir.file("a.xml"));
    EXPECT_NE(xml.find("<FIELD attrname=\"Код абонента\" fieldtype=\"string\" WIDTH=\"10\"/>"), std::string::npos);
    // The encoded attribute names appear only in ROW: the blank name gets the _.n prefix with the
    // blank written .20, and the value with a NUL gets _.v before the field name with the NUL
    // written \00, while FIELD keeps the plain name.
    EXPECT_NE(xml.find("<ROW Nsa_famili=\"ИВАНОВ\" _.vNsa_prim=\"до\\00после\" _.nКод.20абонента=\"A-1\"/>"),
              std::string::npos)
        << xml;
    const auto loaded = DataFile::load(dir.file("a.xml"), ops());
    ASSERT_TRUE(loaded);
    expectSamePacket(p, *loaded);
}

// Directories of plain names and texts are written byte for byte as before.
TEST(XmlForm, SampleDirectoryIsWrittenBackByteForByte)
{
    TempDir dir;
    // ABONIX_SAMPLE_DIRECTORY names a sample XML file; loading it and saving it again must
    // reproduce it exactly.
    const auto sample = DataFile::load(ABONIX_SAMPLE_DIRECTORY, ops());
    ASSERT_TRUE(sample);
    DataFile::save(dir.file("copy.xml"), *sample, ops());
    EXPECT_EQ(readFile(dir.file("copy.xml")), readFile(ABONIX_SAMPLE_DIRECTORY));
}

// Files written by earlier versions, with control characters as references.
TEST(XmlForm, ControlCharacterReferencesOfEarlierVersionsAreRead)
{
    TempDir dir;
    writeFile(dir.file("old.xml"), kHeadForOld + "<ROWDATA><ROW A=\"a&#1;b&#0;c&#31;d\"/></ROWDATA></DATAPACKET>");
    const auto p = DataFile::load(dir.file("old.xml"), ops());
    ASSERT_TRUE(p);
    // The references come back as raw bytes, NUL included, so the expected value is built with an
    // explicit length of 7.
    EXPECT_EQ(p->records.value(0, 0), std::string_view("a\x01" "b\0c\x1F" "d", 7));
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
    // The declarations name windows-1251 in either case, leave the encoding out, or are missing;
    // the next test shows undeclared content that is valid UTF-8 is read as UTF-8 instead.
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
    // Cuts off the declaration directoryXml writes, so the file begins at the packet with no
    // encoding named.
    writeFile(dir.file("u.xml"), directoryXml(sampleRows()).substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>").size()));
    const auto p = DataFile::load(dir.file("u.xml"), ops());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->records.value(0, 0), "ИВАНОВ");
}

TEST(XmlForm, LargeFileIsReadPieceByPiece)
{
    TempDir dir;
    std::vector<Row> rows;
    // 30000 rows, two in three with an empty note and the rest needing & and < escaped.
    for (int i = 0; i < 30000; ++i)
        rows.push_back({"ФАМИЛИЯ" + std::to_string(i), "А.Б.", "УЛИЦА С ДЛИННЫМ НАЗВАНИЕМ", std::to_string(i % 100),
                        std::to_string(i % 7), std::to_string(2000000 + i), i % 3 ? "" : "ПРИМЕЧАНИЕ & <ЗАМЕТКА>"});
    writeFile(dir.file("big.xml"), directoryXml(rows));
    const auto p = DataFile::load(dir.file("big.xml"), ops());
    ASSERT_TRUE(p);
    ASSERT_EQ(p->records.size(), rows.size());
    // Checks every 997th row, so values from the start, middle and end of the file are compared
    // without checking all 30000.
    for (std::size_t r = 0; r < rows.size(); r += 997) {
        for (int f = 0; f < 7; ++f)
            EXPECT_EQ(p->records.value(r, f), rows[r][static_cast<std::size_t>(f)]);
    }
}

// Heap in use, sampled at every read from the file.
class HeapWatch : public engine::FileOps {
public:
    HeapWatch() : base_(inUse()) {}
    ssize_t read(int fd, void *data, std::size_t size) override
    {
        // Sampling before each read gives the heap held while the loader still has input left to
        // take in.
        peak_ = std::max(peak_, inUse());
        return FileOps::read(fd, data, size);
    }
    // The most the heap grew while reading, in bytes.
    std::size_t growth() const { return peak_ > base_ ? peak_ - base_ : 0; }

private:
    static std::size_t inUse()
    {
        // Bytes in use from the main heap plus bytes in separately mapped blocks.
        const struct mallinfo2 m = ::mallinfo2();
        return m.uordblks + m.hblkhd;
    }
    std::size_t base_;
    // Stays 0 until the first read; growth() then reports 0 rather than wrapping if the heap fell
    // below base_.
    std::size_t peak_ = 0;
};

struct Filler {
    const char *label;
    std::string before; // comes first, then 32 MiB of `unit`, then `after`
    std::string unit;
    std::string after;
};

void PrintTo(const Filler &f, std::ostream *os)
{
    *os << f.label;
}

class XmlFiller : public ::testing::TestWithParam<Filler> {};

// Blanks, comments and processing instructions are dropped as they are read:
// however much of them a file holds, reading keeps only a bounded buffer.
TEST_P(XmlFiller, IsReadInBoundedMemory)
{
    TempDir dir;
    const std::string name = dir.file("filler.xml");
    const Filler &f = GetParam();
    std::string xml = f.before;
    // Appends whole units until the filler passes 32 MiB, four times the limit the test allows.
    while (xml.size() < f.before.size() + (std::size_t{32} << 20))
        xml += f.unit;
    xml += f.after;
    writeFile(name, xml);
    // Frees the 32 MiB string before HeapWatch takes its base, so the test's own buffer is not
    // counted.
    xml = std::string();
    HeapWatch watch;
    const auto p = DataFile::load(name, watch);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->records.size(), 1u);
    // Growth under 8 MiB shows the loader did not keep the filler it skipped.
    EXPECT_LT(watch.growth(), std::size_t{8} << 20);
}

// A one-field directory opened up to ROWDATA; the filler cases splice kOneRow and kDirectoryEnd
// around their filler.
const std::string kDirectoryStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATAPACKET><METADATA><FIELDS>"
                                    "<FIELD attrname=\"A\" fieldtype=\"string\"/></FIELDS></METADATA><ROWDATA>";
const std::string kOneRow = "<ROW A=\"1\"/>";
const std::string kDirectoryEnd = "</ROWDATA></DATAPACKET>";

// The filler sits after the packet, between declaration and packet, between rows, inside one
// comment, as many comments, and inside a processing instruction whose units hold ? and > apart so
// only the final ?> ends it; BlanksBeforeThePacket takes kDirectoryStart from its newline on so
// the file has one declaration.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlFiller,
    ::testing::Values(Filler{"TrailingBlanks", kDirectoryStart + kOneRow + kDirectoryEnd, "        \n", ""},
                      Filler{"BlanksBeforeThePacket", "<?xml version=\"1.0\"?>", " \r\n\t",
                             kDirectoryStart.substr(kDirectoryStart.find('\n')) + kOneRow + kDirectoryEnd},
                      Filler{"BlanksBetweenRows", kDirectoryStart, "\n", kOneRow + kDirectoryEnd},
                      Filler{"LongComment", kDirectoryStart + "<!--", " comment - text ", "-->" + kOneRow + kDirectoryEnd},
                      Filler{"ManyComments", kDirectoryStart + kOneRow, "<!-- x -->", kDirectoryEnd},
                      Filler{"LongProcessingInstruction", kDirectoryStart + kOneRow + kDirectoryEnd + "<?note ",
                             "what ? is > this ", "?>"}),
    [](const auto &info) { return std::string(info.param.label); });

// A named malformed input and a piece of text its error message must contain.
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
        // Every message starts with the file name and ': ' before the detail.
        EXPECT_TRUE(m.starts_with("Cannot read data file " + name + ": ")) << m;
        EXPECT_NE(m.find(GetParam().says), std::string::npos) << m;
    }
}

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// One field A of width 5, so the row cases below break only ROWDATA.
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
        Broken{"UndefinedEntity", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"&xxe;\"/></ROWDATA></DATAPACKET>",
               "line 3, column 9: the entity &xxe; is not defined"},
        Broken{"UndefinedEntityInMetadata",
               kHead + "<DATAPACKET><METADATA><FIELDS><FIELD attrname=\"A&e;\"/></FIELDS></METADATA></DATAPACKET>",
               "line 2, column 49: the entity &e; is not defined"},
        Broken{"NotUtf8", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"\xC8\xC2\"/></ROWDATA></DATAPACKET>",
               "line 3, column 9: bytes that are not UTF-8"},
        Broken{"NotUtf8Surrogate", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"\xED\xA0\x80\"/></ROWDATA></DATAPACKET>",
               "line 3, column 9: bytes that are not UTF-8"},
        Broken{"ControlCharacter", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"a\x01\"/></ROWDATA></DATAPACKET>",
               "line 3, column 10: the control character 1"},
        Broken{"NulByte", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"a" + std::string(1, '\0') + "b\"/></ROWDATA></DATAPACKET>",
               "line 3, column 10: the control character 0"},
        Broken{"AttributeTwice", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"1\" A=\"2\"/></ROWDATA></DATAPACKET>",
               "line 3"},
        Broken{"NoBlankBetweenAttributes",
               kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"1\"B=\"2\"/></ROWDATA></DATAPACKET>", "line 3"},
        Broken{"LessThanInValue", kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"<\"/></ROWDATA></DATAPACKET>",
               "line 3"},
        Broken{"BadCharacterReference",
               kHead + "<DATAPACKET>" + kMeta + "<ROWDATA>\n<ROW A=\"&#xD800;\"/></ROWDATA></DATAPACKET>", "line 3"},
        Broken{"DoubleDashInComment", kHead + "<DATAPACKET>" + kMeta + "<!-- a -- b --><ROWDATA/></DATAPACKET>",
               "'--'"},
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
    // A cut that keeps the whole packet and loses only what follows may still be valid, so XML
    // cuts stop at the end of </DATAPACKET>; binary files are cut anywhere short of their full
    // length.
    const std::size_t complete =
        DataFile::savesAsXml(name) ? whole.find("</DATAPACKET>") + std::string("</DATAPACKET>").size() : whole.size();
    const std::string cut = dir.file(std::string("cut-") + GetParam());
    // Every prefix from one byte up is written over the same file and must throw.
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
    // Mostly XML delimiters, plus NUL and a non-ASCII byte, so the damage changes what the parser
    // sees rather than only letters.
    const char replacements[] = {'<', '>', '"', '\'', '&', '/', '=', ' ', '\n', 'A', '\0', '\xD0', '!', '?', ']'};
    for (int round = 0; round < 600; ++round) {
        std::string damaged = whole;
        const int changes = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < changes; ++k)
            damaged[rng() % damaged.size()] = replacements[rng() % sizeof replacements];
        writeFile(name, damaged);
        // A change can leave a valid file, so loading may succeed; only the form of a failure is
        // checked.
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
        // XOR with a nonzero mask always changes the byte, so each position in header, body and
        // checksum is tested once.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
        writeFile(name, damaged);
        EXPECT_THROW(DataFile::load(name, ops()), engine::DataSetError) << "byte " << i;
    }
}

// Wraps a hand-made body as a binary file: the magic, a 4-byte 1, 4-byte flags, the body length in
// 8 bytes, the body and its CRC-32, numbers least significant byte first (le(1, 4) gives 01 00 00
// 00). The checksum then matches, so a bad body reaches the body parser.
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
    // Labels starting with Index set the indexes flag, so the bytes after the records are read as
    // field indexes.
    const bool withIndexes = std::string_view(GetParam().label).starts_with("Index");
    writeFile(name, binaryFile(GetParam().content, withIndexes ? engine::BinaryDataFile::kFlagIndexes : 0));
    try {
        DataFile::load(name, ops());
        FAIL() << "read without complaint";
    } catch (const engine::DataSetError &e) {
        // Only the detail is checked; the huge counts ask for more than the short body holds and
        // must be refused by message rather than acted on.
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    }
}

// One text field "A" with no further attributes and no parameters.
const std::string kOneField = std::string("\x01\x01" "A\x06string\x00\x00\x00\x00", 14);

// Bodies starting with kOneField damage only the records or indexes after the field list, the
// others the field list itself; the Index cases carry 8 or 4 bytes after two records.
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
