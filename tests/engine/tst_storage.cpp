// The storage behind the data set: checksums, the order of records, the
// binary form's two versions, and a data file that changes while it is open.

#include "TestFiles.h"

#include "engine/BinaryDataFile.h"
#include "engine/Crc32.h"
#include "engine/DataFile.h"
#include "engine/DataSet.h"
#include "engine/DataSetError.h"
#include "engine/FieldIndex.h"
#include "engine/FileOps.h"
#include "engine/MappedFile.h"
#include "engine/RecordOrder.h"
#include "engine/RecordTable.h"
#include "engine/ValueSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <numeric>
#include <random>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

using namespace enginetest;
using engine::DataFile;

namespace {

engine::FileOps &ops()
{
    return engine::FileOps::system();
}

TEST(Checksums, GiveTheStandardCheckValues)
{
    const std::string text = "123456789";
    engine::Crc32 crc;
    crc.update(text.data(), text.size());
    EXPECT_EQ(crc.value(), 0xCBF43926u);
    engine::Crc32c crcc;
    crcc.update(text.data(), text.size());
    EXPECT_EQ(crcc.value(), 0xE3069283u);
}

TEST(Checksums, Crc32cIsTheSameWhateverThePieces)
{
    std::mt19937 rng(7);
    std::string bytes(200000, '\0');
    for (char &c : bytes)
        c = static_cast<char>(rng());
    engine::Crc32c whole;
    whole.update(bytes.data(), bytes.size());
    for (const std::size_t piece : {1u, 7u, 255u, 769u, 24577u, 100003u}) {
        engine::Crc32c pieces;
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            pieces.update(bytes.data() + at, std::min(piece, bytes.size() - at));
        EXPECT_EQ(pieces.value(), whole.value()) << piece;
    }
    // A byte at a time, in the plain way of the definition.
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
    }
    EXPECT_EQ(~c, whole.value());
}

TEST(RecordOrder, AgreesWithAPlainListThroughEveryChange)
{
    std::mt19937 rng(3);
    engine::RecordOrder order;
    order.reset(50);
    std::vector<std::uint32_t> model(50);
    for (std::uint32_t i = 0; i < 50; ++i)
        model[i] = i;
    std::uint32_t next = 50;
    for (int step = 0; step < 2000; ++step) {
        const unsigned action = rng() % 3;
        if (action == 0 || model.empty()) {
            const std::size_t at = rng() % (model.size() + 1);
            order.insert(at, next);
            model.insert(model.begin() + static_cast<long>(at), next++);
        } else if (action == 1) {
            const std::size_t at = rng() % model.size();
            order.remove(at);
            model.erase(model.begin() + static_cast<long>(at));
        } else {
            const std::size_t at = rng() % model.size();
            order.replace(at, next);
            model[at] = next++;
        }
        ASSERT_EQ(order.size(), model.size()) << "step " << step;
        for (std::size_t p = 0; p < model.size(); ++p) {
            ASSERT_EQ(order.idAt(p), model[p]) << "step " << step;
            ASSERT_EQ(order.positionOf(model[p]), p) << "step " << step;
        }
    }
}

// Both ways of sorting give each value the rank of its place among the
// distinct values, and the records of each field in value order, equal
// values in id order; a store large enough to be sorted by several threads
// gives the same.
TEST(ValueSorter, RanksFollowTheValues)
{
    for (const int records : {3000, 120000}) {
        std::mt19937 rng(5);
        engine::RecordStore store(3);
        for (int i = 0; i < records; ++i) {
            std::vector<std::string> r = {std::to_string(rng() % 50), std::to_string(rng() % 3000) + "ABCDEFGHIJ",
                                          std::to_string(rng() % 100000)};
            store.append(std::span<const std::string>(r));
        }
        for (const std::size_t maxDistinct : {std::size_t{0}, std::size_t{1} << 16}) {
            const auto ranked = engine::ValueSorter(maxDistinct).sortAllRanked(store);
            ASSERT_EQ(ranked.size(), 3u);
            for (int f = 0; f < 3; ++f) {
                const auto &field = ranked[static_cast<std::size_t>(f)];
                std::vector<std::string> distinct;
                for (std::size_t i = 0; i < store.size(); ++i)
                    distinct.emplace_back(store.value(i, f));
                std::sort(distinct.begin(), distinct.end());
                distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
                const engine::RankColumn ranks{field.ranks.data(), field.width};
                for (std::size_t i = 0; i < store.size(); ++i) {
                    const auto expected =
                        std::lower_bound(distinct.begin(), distinct.end(), store.value(i, f)) - distinct.begin();
                    ASSERT_EQ(ranks[i], static_cast<std::uint32_t>(expected))
                        << records << " " << maxDistinct << " field " << f;
                }
                std::vector<std::uint32_t> expected(store.size());
                std::iota(expected.begin(), expected.end(), 0u);
                std::stable_sort(expected.begin(), expected.end(),
                                 [&](std::uint32_t a, std::uint32_t b) { return store.value(a, f) < store.value(b, f); });
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), field.sorted.begin(), field.sorted.end()))
                    << records << " " << maxDistinct << " field " << f;
            }
        }
    }
}

// What the signposts of a field's index tell a search must be what its
// values tell: for every prefix (and exact text) of every value, and texts
// just beside them, the range of sorted ids equals a count over the values.
// Few distinct values give a signpost a value; many give one every so many
// ids; values share their first eight bytes, hold bytes 0 and 0xFF, and are
// shorter and longer than eight bytes. Ranks that do not fit their index and
// keys out of order leave the search to the values.
TEST(FieldIndex, SignpostsFindWhatTheValuesFind)
{
    const std::vector<std::string> pieces = {"", "A", "B", std::string(1, '\0'), "\xFF", "К", "Я", "ABCDEFGH", "\xFF\xFF"};
    std::mt19937 rng(11);
    auto randomValue = [&] {
        std::string v;
        const unsigned parts = rng() % 5;
        for (unsigned i = 0; i < parts; ++i)
            v += pieces[rng() % pieces.size()];
        return v;
    };
    std::vector<std::string> fixed = {"",          "A",          "AB",        "ABCDEFGH", "ABCDEFGHI",
                                      "ABCDEFGHIJ", "ABCDEFGH\xFF", "ABCDEFGG\xFF\xFF", "\xFF\xFF\xFF", std::string("A\0B", 3),
                                      std::string("A\0", 2), "КОВАЛЕНКО", "КОВАЛЁВ", "КОВА", "КОВАЛЕНКОВ"};
    enum class Damage { None, RankTooHigh, KeysOutOfOrder };
    struct Case {
        const char *name;
        int records;
        std::size_t distinct; // values drawn from this many (0: each new)
        Damage damage;
    };
    const Case cases[] = {
        {"few distinct: a signpost a value", 6000, 40, Damage::None},
        {"many distinct: a signpost every 64", 5000, 0, Damage::None},
        {"one record", 1, 0, Damage::None},
        {"rank above the distinct ones", 6000, 40, Damage::RankTooHigh},
        {"keys out of order", 5000, 0, Damage::KeysOutOfOrder},
    };
    for (const Case &c : cases) {
        std::vector<std::string> pool = fixed;
        while (c.distinct > 0 && pool.size() < c.distinct)
            pool.push_back(randomValue());
        engine::RecordStore store(1);
        std::vector<std::string> values;
        for (int i = 0; i < c.records; ++i) {
            const std::string v = c.distinct > 0 ? pool[rng() % pool.size()]
                                                 : (i < static_cast<int>(fixed.size()) ? fixed[i] : randomValue());
            values.push_back(v);
            const std::vector<std::string> record = {v};
            store.append(std::span<const std::string>(record));
        }
        auto ranked = std::move(engine::ValueSorter().sortAllRanked(store).front());
        if (c.damage == Damage::RankTooHigh) {
            // A record not last in value order gets a rank past the last one's.
            const std::uint32_t victim = ranked.sorted.front();
            ASSERT_EQ(ranked.width, 1);
            ranked.ranks[victim] = 0xFF;
        }
        engine::FieldIndex index(0, std::move(ranked.sorted), std::move(ranked.ranks), ranked.width);
        if (c.damage == Damage::KeysOutOfOrder) {
            const std::vector<std::uint32_t> ids = index.placeSignposts();
            std::vector<std::uint64_t> keys(ids.size());
            for (std::size_t k = 0; k < ids.size(); ++k)
                keys[k] = engine::FieldIndex::keyOf(store.value(ids[k], 0));
            std::reverse(keys.begin(), keys.end());
            index.setSignpostKeys(keys);
        } else {
            index.buildSignposts(store);
        }

        std::vector<std::string> texts;
        for (const std::string &v : values) {
            for (std::size_t n = 0; n <= v.size(); ++n) {
                std::string t = v.substr(0, n);
                texts.push_back(t);
                if (!t.empty()) {
                    t.back() = static_cast<char>(t.back() + 1);
                    texts.push_back(t);
                    t.back() = static_cast<char>(t.back() - 2);
                    texts.push_back(t);
                }
            }
            texts.push_back(v + '\0');
            texts.push_back(v + "\xFF");
        }
        std::sort(texts.begin(), texts.end());
        texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
        std::sort(values.begin(), values.end());
        for (const std::string &t : texts) {
            for (const bool prefix : {true, false}) {
                // The values in order: those below the text, then its matches.
                const std::size_t below = static_cast<std::size_t>(
                    std::lower_bound(values.begin(), values.end(), t) - values.begin());
                std::size_t matching = 0;
                while (below + matching < values.size() &&
                       (prefix ? std::string_view(values[below + matching]).starts_with(t) : values[below + matching] == t))
                    ++matching;
                const auto range = index.baseRange(store, t, prefix);
                ASSERT_EQ(range.first, below) << c.name << ", text of " << t.size() << " bytes, prefix " << prefix;
                ASSERT_EQ(range.second, below + matching)
                    << c.name << ", text of " << t.size() << " bytes, prefix " << prefix << ", first byte " << int(static_cast<unsigned char>(t[0]));
            }
        }
    }
}

// Room reserved part way, with its pages made ready by another thread while
// the records are written, keeps every record as written, before the room,
// in it and past it.
TEST(RecordStore, ReservedRoomKeepsTheRecords)
{
    engine::RecordStore store(2);
    std::vector<std::array<std::string, 2>> written;
    auto add = [&](int i) {
        written.push_back({std::to_string(i), std::string(static_cast<std::size_t>(i % 200), char('a' + i % 26))});
        store.append(std::span<const std::string>(written.back()));
    };
    for (int i = 0; i < 100; ++i)
        add(i);
    const engine::Arena::Room room = store.reserveBytes(std::size_t{5} << 20);
    ASSERT_NE(room.data, nullptr);
    ASSERT_GE(room.bytes, std::size_t{5} << 20);
    {
        engine::largememory::Prefaulter ready(room.data, room.bytes, std::size_t{1} << 20);
        for (int i = 100; i < 60000; ++i) {
            add(i);
            if (i % 1000 == 0)
                ready.progress(double(i) / 60000);
        }
    }
    ASSERT_EQ(store.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        ASSERT_EQ(store.value(i, 0), written[i][0]);
        ASSERT_EQ(store.value(i, 1), written[i][1]);
    }
}

// Adopted records, well formed and not, read the same whether one value
// or all at once: a length that does not end inside its record empties the
// rest, a value running past the end is cut there.
TEST(RecordStore, AllValuesReadAsEachDoes)
{
    struct Case {
        const char *name;
        std::string bytes; // one record of three fields
    };
    const std::string longLength = "\x81\x01"; // 129
    const Case cases[] = {
        {"well formed", std::string("\x02" "ab" "\x00" "\x03" "xyz", 8)},
        {"last value cut short", std::string("\x02" "ab" "\x01" "c" "\x05" "xy", 8)},
        {"middle value cut short", std::string("\x01" "a" "\x09" "bc", 5)},
        {"length not ended", std::string("\x01" "a" "\x80", 3)},
        {"long length past the end", "\x01" "a" + longLength + "bc"},
        {"fewer values than fields", std::string("\x01" "a", 2)},
        {"empty record", std::string()},
    };
    std::string area;
    std::vector<std::uint32_t> refs;
    for (const Case &c : cases) {
        refs.push_back(static_cast<std::uint32_t>(area.size()));
        area += c.bytes;
        area += '\0'; // so that no two records begin at one place
    }
    auto owner = std::make_shared<std::string>(area);
    engine::RecordStore store(3);
    store.adopt(owner, owner->data(), owner->size(), refs);
    for (std::size_t id = 0; id < std::size(cases); ++id) {
        std::array<std::string_view, 3> all;
        store.values(id, all);
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(all[static_cast<std::size_t>(f)], store.value(id, f)) << cases[id].name << ", field " << f;
    }
}

// A directory of three fields over a tiny alphabet, so that prefixes and
// equal values are common.
std::string randomValue(std::mt19937 &rng)
{
    static const char *pieces[] = {"А", "Б", "AB", "ABCDEFGH", "'", "1", "ИВАНОВ"};
    std::string v;
    const int n = static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i)
        v += pieces[rng() % 7];
    return v;
}

using Record = std::vector<std::string>;

struct Condition {
    int field;
    std::string prefix;
};

std::string expressionOf(const std::vector<Condition> &conditions)
{
    std::string e;
    for (const Condition &c : conditions) {
        std::string quoted;
        for (const char ch : c.prefix)
            quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        e += (e.empty() ? "" : " And ") + std::string(1, static_cast<char>('A' + c.field)) + " = '" + quoted + "*'";
    }
    return e;
}

// Positions in `model` of the records that pass.
std::vector<std::size_t> passing(const std::vector<Record> &model, const std::vector<Condition> &conditions)
{
    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < model.size(); ++i) {
        bool pass = true;
        for (const Condition &c : conditions)
            pass = pass && model[i][static_cast<std::size_t>(c.field)].starts_with(c.prefix);
        if (pass)
            result.push_back(i);
    }
    return result;
}

// Searching, locating, inserting, posting and deleting through the data set,
// saving and opening again now and then, always agree with a plain list.
TEST(DataSetModel, BinaryFileAgreesWithAPlainListThroughChangesAndSaves)
{
    TempDir dir;
    const std::string name = dir.file("model.cds");
    std::mt19937 rng(11);
    std::vector<Record> model;
    for (int i = 0; i < 400; ++i)
        model.push_back({randomValue(rng), randomValue(rng), randomValue(rng)});
    DataFile::save(name, packetOf(model), ops());

    auto ds = std::make_unique<engine::DataSet>();
    ds->setFileName(name);
    ds->open();
    ds->setFiltered(true);
    std::vector<Condition> conditions;
    auto apply = [&] {
        ds->setFilter("");
        ds->setFilter(expressionOf(conditions));
    };
    auto expectSame = [&](int step) {
        const std::vector<std::size_t> rows = passing(model, conditions);
        ASSERT_EQ(ds->rowCount(), static_cast<int>(rows.size())) << "step " << step;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (int f = 0; f < 3; ++f)
                ASSERT_EQ(ds->text(static_cast<int>(r), f), model[rows[r]][static_cast<std::size_t>(f)])
                    << "step " << step << " row " << r;
        }
    };
    for (int step = 0; step < 600; ++step) {
        const std::vector<std::size_t> rows = passing(model, conditions);
        const unsigned action = rng() % 6;
        if (action == 0) {
            const std::size_t row = rng() % (rows.size() + 1);
            const Record r{randomValue(rng), randomValue(rng), randomValue(rng) + "Z"};
            if (row < rows.size()) {
                ds->moveToRow(static_cast<int>(row));
                ds->insert();
            } else {
                ds->append();
            }
            for (int f = 0; f < 3; ++f)
                ds->setFieldText(f, r[static_cast<std::size_t>(f)]);
            ds->post();
            model.insert(model.begin() + static_cast<long>(row < rows.size() ? rows[row] : model.size()), r);
        } else if (action == 1 && !rows.empty()) {
            const std::size_t row = rng() % rows.size();
            const int f = static_cast<int>(rng() % 3);
            const std::string v = randomValue(rng) + "Y";
            ds->moveToRow(static_cast<int>(row));
            ds->setFieldText(f, v);
            ds->post();
            model[rows[row]][static_cast<std::size_t>(f)] = v;
        } else if (action == 2 && !rows.empty()) {
            const std::size_t row = rng() % rows.size();
            ds->moveToRow(static_cast<int>(row));
            ds->remove();
            model.erase(model.begin() + static_cast<long>(rows[row]));
        } else if (action == 3) {
            conditions.clear();
            const int count = static_cast<int>(rng() % 3);
            for (int c = 0; c < count; ++c) {
                const std::string prefix = randomValue(rng); // an empty field gives no condition
                if (!prefix.empty())
                    conditions.push_back({static_cast<int>(rng() % 3), prefix});
            }
        } else if (action == 4) {
            const int f = static_cast<int>(rng() % 3);
            const std::string prefix = randomValue(rng);
            long long expected = -1;
            for (std::size_t r = 0; r < rows.size() && expected < 0; ++r) {
                if (model[rows[r]][static_cast<std::size_t>(f)].starts_with(prefix))
                    expected = static_cast<long long>(r);
            }
            ds->first();
            const bool found = ds->locate(std::string(1, static_cast<char>('A' + f)), prefix);
            ASSERT_EQ(found, expected >= 0) << "step " << step;
            if (found) {
                ASSERT_EQ(ds->currentRow(), expected) << "step " << step;
            }
        } else if (action == 5 && step % 5 == 0) {
            ds = std::make_unique<engine::DataSet>(); // the old one saves as it goes
            ds->setFileName(name);
            ds->open();
            ds->setFiltered(true);
        }
        apply();
        expectSame(step);
    }
}

std::uint32_t versionOf(const std::string &name)
{
    const std::string bytes = readFile(name);
    return static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
}

TEST(FirstBinaryVersion, StillOpensAndIsSavedInTheCurrentOne)
{
    TempDir dir;
    const std::string name = dir.file("old.cds");
    std::mt19937 rng(2);
    std::vector<Record> model;
    for (int i = 0; i < 300; ++i)
        model.push_back({randomValue(rng), randomValue(rng), randomValue(rng)});
    {
        const engine::DataPacket packet = packetOf(model);
        const std::vector<engine::Positions> sorted = engine::ValueSorter().sortAll(packet.records);
        std::vector<const engine::Positions *> indexes;
        for (const auto &s : sorted)
            indexes.push_back(&s);
        DataFile::save(name, packet, ops(), indexes);
    }
    ASSERT_EQ(versionOf(name), engine::BinaryDataFile::kFirstVersion);
    const std::vector<Condition> conditions = {{0, "А"}, {2, "1"}};
    {
        engine::DataSet ds;
        ds.setFileName(name);
        ds.open();
        ds.setFiltered(true);
        ds.setFilter(expressionOf(conditions));
        EXPECT_EQ(ds.recordCount(), static_cast<int>(passing(model, conditions).size()));
        ds.first();
        ds.remove();
        model.erase(model.begin() + static_cast<long>(passing(model, conditions).at(0)));
    }
    ASSERT_EQ(versionOf(name), engine::BinaryDataFile::kVersion);
    engine::DataSet ds;
    ds.setFileName(name);
    ds.open();
    ASSERT_EQ(ds.rowCount(), static_cast<int>(model.size()));
    for (std::size_t r = 0; r < model.size(); ++r)
        ASSERT_EQ(ds.text(static_cast<int>(r), 1), model[r][1]);
}

// A valid checksum over numbers that point outside: refused, never followed.
struct Crafted {
    const char *label;
    bool references; // damage the records' places, else the first field's index
    const char *says;
};

class CraftedBinary : public ::testing::TestWithParam<Crafted> {};

TEST_P(CraftedBinary, IsRefused)
{
    TempDir dir;
    const std::string name = dir.file("crafted.cds");
    DataFile::save(name, packetOf({{"X", "Y", "Z"}, {"U", "V", "W"}}), ops());
    std::string bytes = readFile(name);
    // Two records of three one-byte values: 6 bytes of records, padded to
    // 4, then two references, then the first field's index.
    const std::size_t body = 24;
    const std::size_t length = bytes.size() - body - 4;
    const std::size_t records = bytes.find("\x01X\x01Y\x01Z");
    ASSERT_NE(records, std::string::npos);
    std::size_t refs = records + 12;
    refs += (4 - refs % 4) % 4;
    const std::size_t at = GetParam().references ? refs + 4 : refs + 8;
    bytes[at] = GetParam().references ? '\0' : '\x07'; // the second record at 0 / record 7 of 2
    engine::Crc32c crc;
    crc.update(bytes.data() + body, length);
    const std::uint32_t c = crc.value();
    for (int b = 0; b < 4; ++b)
        bytes[body + length + static_cast<std::size_t>(b)] = static_cast<char>(c >> (8 * b));
    writeFile(name, bytes);
    try {
        DataFile::load(name, ops());
        FAIL() << "read without complaint";
    } catch (const engine::DataSetError &e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedBinary,
                         ::testing::Values(Crafted{"RecordPlaceRepeated", true, "places are damaged"},
                                           Crafted{"IndexPastTheRecords", false, "index is damaged"}),
                         [](const auto &info) { return std::string(info.param.label); });

// A record whose lengths overrun it, in a file made to pass the checksum,
// reads cut short; a copy of the records (as saving in the XML form takes)
// reads the same values, never the bytes beyond the record.
TEST(CraftedBinary, RecordOverrunningItsEndCopiesAsItReads)
{
    TempDir dir;
    const std::string name = dir.file("crafted.cds");
    DataFile::save(name, packetOf({{"X", "Y", "Z"}, {"U", "V", "W"}}), ops());
    std::string bytes = readFile(name);
    const std::size_t body = 24;
    const std::size_t length = bytes.size() - body - 4;
    const std::size_t record = bytes.find("\x01X\x01Y\x01Z");
    ASSERT_NE(record, std::string::npos);
    bytes[record + 2] = '\x05'; // the second value claims five bytes, three are left
    engine::Crc32c crc;
    crc.update(bytes.data() + body, length);
    for (int b = 0; b < 4; ++b)
        bytes[body + length + static_cast<std::size_t>(b)] = static_cast<char>(crc.value() >> (8 * b));
    writeFile(name, bytes);

    const std::optional<engine::DataPacket> packet = DataFile::load(name, ops());
    ASSERT_TRUE(packet);
    EXPECT_EQ(packet->records.value(0, 1), std::string_view("Y\x01Z", 3));
    const engine::RecordStore copy = packet->records.clone();
    ASSERT_EQ(copy.size(), packet->records.size());
    for (std::size_t id = 0; id < copy.size(); ++id) {
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(copy.value(id, f), packet->records.value(id, f)) << "record " << id << " field " << f;
    }
}

std::vector<Record> sample(int n)
{
    std::vector<Record> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({"ФАМИЛИЯ" + std::to_string(i), std::to_string(i % 7), "УЛИЦА"});
    return rows;
}

void expectRows(engine::DataSet &ds, const std::vector<Record> &rows)
{
    ASSERT_EQ(ds.rowCount(), static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int f = 0; f < 3; ++f)
            ASSERT_EQ(ds.text(static_cast<int>(r), f), rows[r][static_cast<std::size_t>(f)]);
    }
    ds.setFiltered(true);
    ds.setFilter("B = '3*'");
    EXPECT_EQ(ds.recordCount(), static_cast<int>(rows.size() / 7 + (rows.size() % 7 > 3 ? 1 : 0)));
}

// Another program cuts the open data file short and writes into it: the data
// set goes on showing what it read, and nothing of the file is read again.
// Pages given back are read again from the file: whole pages inside the range
// only, and a range reaching past the mapping leaves the rest alone.
TEST(MappedFile, LoadedAndDroppedPagesReadAsTheFile)
{
    TempDir dir;
    const std::string path = dir.file("pages.bin");
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    std::string bytes(5 * page + 123, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + i / page);
    writeFile(path, bytes);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto mapping = engine::MappedFile::map(fd, bytes.size());
    ::close(fd);
    ASSERT_TRUE(mapping);
    const char *data = mapping->data();
    struct Range {
        std::ptrdiff_t from;
        std::size_t bytes;
    };
    const Range ranges[] = {
        {0, page / 2},                                      // no whole page
        {static_cast<std::ptrdiff_t>(page / 2), 2 * page},  // one whole page inside
        {static_cast<std::ptrdiff_t>(3 * page), 10 * page}, // past the end
        {-static_cast<std::ptrdiff_t>(page), 2 * page},     // before the start
        {0, bytes.size()},                                  // all of it
    };
    for (const Range &r : ranges) {
        // Through an integer: the range may begin before the mapping.
        const auto from = reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(data) + r.from);
        mapping->loadPages(from, r.bytes);
        ASSERT_EQ(std::string(data, bytes.size()), bytes) << "loaded from " << r.from << ", " << r.bytes << " bytes";
        mapping->dropPages(from, r.bytes);
        ASSERT_EQ(std::string(data, bytes.size()), bytes) << "range from " << r.from << ", " << r.bytes << " bytes";
    }
    mapping->dropPages();
    EXPECT_EQ(std::string(data, bytes.size()), bytes);
}

TEST(OpenDataFile, ThatAnotherProgramRewritesInPlaceKeepsItsRecords)
{
    TempDir dir;
    const std::string name = dir.file("shared.cds");
    const std::vector<Record> rows = sample(5000);
    DataFile::save(name, packetOf(rows), ops());
    engine::DataSet ds;
    ds.setFileName(name);
    ds.open();
    const pid_t child = fork();
    if (child == 0) {
        // Waits, if need be, until the data set has let the file go.
        const int fd = ::open(name.c_str(), O_WRONLY | O_TRUNC);
        const char junk[] = "not a data file any more";
        const bool ok = fd >= 0 && ::write(fd, junk, sizeof junk) == static_cast<ssize_t>(sizeof junk);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_LT(readFile(name).size(), 100u);
    expectRows(ds, rows);
}

// Before the program itself writes the file in place, the records are made
// to stop depending on it.
TEST(OpenDataFile, DetachedRecordsSurviveTheFileBeingCutShort)
{
    TempDir dir;
    const std::string name = dir.file("own.cds");
    const std::vector<Record> rows = sample(3000);
    DataFile::save(name, packetOf(rows), ops());
    auto packet = DataFile::load(name, ops());
    ASSERT_TRUE(packet.has_value());
    engine::RecordTable table(std::move(*packet));
    table.detachFromFile();
    EXPECT_FALSE(table.mapsFile());
    writeFile(name, ""); // in place: same file, cut to nothing
    ASSERT_EQ(table.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(table.valueAt(r, 0), rows[r][0]);
    const engine::FilterCondition c{.fieldName = {}, .text = "3", .prefix = true, .field = 1};
    EXPECT_EQ(table.select(std::span(&c, 1)).size(), rows.size() / 7 + (rows.size() % 7 > 3 ? 1 : 0));
}

} // namespace
