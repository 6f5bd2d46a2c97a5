// Searches over a table large enough that a search takes each of its ways:
// a few hits ordered by sorting, many hits gathered in a bitmap, whole rank
// columns read (on threads when the grain is small), over tables whose order
// edits changed. What a search shows must equal a plain scan in the data
// set's order, and the view must answer contains(), rowOf() and findFirst
// from it alike, before and after the records shown are edited.

#include "engine/RecordTable.h"
#include "engine/RecordView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using engine::FilterCondition;
using engine::RecordTable;
using Record = std::vector<std::string>;

constexpr int kRecords = 30000;

// Surnames: a rare group (some 30 records), one half beginning with "С",
// a twelfth with "Б", the rest spread; houses: four tenths begin with "1";
// notes: short, from a tiny alphabet.
Record makeRecord(std::mt19937 &rng)
{
    static const char *letters[] = {"А", "В", "Г", "Д", "Е", "К", "Л", "М"};
    const unsigned pick = rng() % 1000;
    std::string surname;
    if (pick == 0)
        surname = "РЕДКИЙ" + std::to_string(rng() % 10);
    else if (pick < 500)
        surname = "С" + std::string(letters[rng() % 8]) + letters[rng() % 8];
    else if (pick < 583)
        surname = "Б" + std::string(letters[rng() % 8]);
    else
        surname = std::string(letters[rng() % 8]) + letters[rng() % 8] + letters[rng() % 8];
    const std::string house = (rng() % 10 < 4 ? "1" : std::to_string(2 + rng() % 8)) + std::to_string(rng() % 100);
    std::string note;
    for (unsigned i = 0, n = rng() % 4; i < n; ++i)
        note += "xyz"[rng() % 3];
    return {surname, house, note};
}

FilterCondition condition(int field, std::string text, bool prefix = true)
{
    return {.fieldName = {}, .text = std::move(text), .prefix = prefix, .field = field};
}

struct Query {
    const char *name;
    std::vector<FilterCondition> conditions;
};

const std::vector<Query> &queries()
{
    static const std::vector<Query> all{
        {"rare_surname", {condition(0, "РЕДК")}},
        {"one_rare_surname_exactly", {condition(0, "РЕДКИЙ3", false)}},
        {"surnames_with_b", {condition(0, "Б")}},
        {"half_the_surnames", {condition(0, "С")}},
        {"half_the_surnames_and_houses_from_1", {condition(0, "С"), condition(1, "1")}},
        {"rare_surname_and_houses_from_1", {condition(1, "1"), condition(0, "РЕДК")}},
        {"surnames_with_b_and_a_note", {condition(0, "Б"), condition(2, "x"), condition(1, "")}},
        {"every_record", {condition(2, "")}},
        {"none", {condition(0, "ЯЯЯ")}},
    };
    return all;
}

// The table and, beside it, its records in the data set's order.
struct Tables {
    RecordTable table;
    std::vector<Record> model;
};

enum class Edits { None, Deleted, Inserted, Replaced, All };

Tables makeTables(Edits edits, std::mt19937 &rng)
{
    Tables t;
    engine::DataPacket packet;
    packet.fields.resize(3);
    packet.records = engine::RecordStore(3);
    for (int i = 0; i < kRecords; ++i) {
        t.model.push_back(makeRecord(rng));
        packet.records.append(std::span<const std::string>(t.model.back()));
    }
    t.table = RecordTable(std::move(packet));
    const bool remove = edits == Edits::Deleted || edits == Edits::All;
    const bool insert = edits == Edits::Inserted || edits == Edits::All;
    const bool replace = edits == Edits::Replaced || edits == Edits::All;
    for (int step = 0; step < 300; ++step) {
        if (remove) {
            const std::size_t at = rng() % t.model.size();
            t.table.remove(at);
            t.model.erase(t.model.begin() + static_cast<long>(at));
        }
        if (insert) {
            const std::size_t at = rng() % (t.model.size() + 1);
            const Record r = makeRecord(rng);
            t.table.insert(at, r);
            t.model.insert(t.model.begin() + static_cast<long>(at), r);
        }
        if (replace) {
            const std::size_t at = rng() % t.model.size();
            Record r = t.model[at];
            r[rng() % 3] = makeRecord(rng)[rng() % 3];
            t.table.replace(at, r);
            t.model[at] = r;
        }
    }
    return t;
}

bool passes(const Record &r, const std::vector<FilterCondition> &conditions)
{
    return std::all_of(conditions.begin(), conditions.end(), [&](const FilterCondition &c) {
        const std::string &v = r[static_cast<std::size_t>(c.field)];
        return c.prefix ? v.starts_with(c.text) : v == c.text;
    });
}

// The positions that pass, by a plain scan.
std::vector<std::size_t> scan(const Tables &t, const std::vector<FilterCondition> &conditions)
{
    std::vector<std::size_t> result;
    for (std::size_t p = 0; p < t.model.size(); ++p)
        if (passes(t.model[p], conditions))
            result.push_back(p);
    return result;
}

// Whether the view shows exactly `rows` (positions in the data set's order),
// and answers for every record of the table accordingly.
void expectShows(const Tables &t, const engine::RecordView &view, const std::vector<std::size_t> &rows,
                 const std::string &what)
{
    ASSERT_EQ(view.size(), rows.size()) << what;
    std::vector<long long> rowAt(t.model.size(), -1);
    for (std::size_t row = 0; row < rows.size(); ++row) {
        ASSERT_EQ(t.table.positionOf(view.id(row)), rows[row]) << what << ", row " << row;
        rowAt[rows[row]] = static_cast<long long>(row);
    }
    for (std::size_t p = 0; p < t.model.size(); ++p) {
        const std::uint32_t id = t.table.idAt(p);
        ASSERT_EQ(view.contains(id), rowAt[p] >= 0) << what << ", position " << p;
        ASSERT_EQ(view.rowOf(id), rowAt[p]) << what << ", position " << p;
    }
    for (const int field : {1, 2}) {
        for (const std::string prefix : {"", "1", "15", "9", "x", "yz", "q"}) {
            long long expected = -1;
            for (std::size_t row = 0; row < rows.size() && expected < 0; ++row)
                if (t.model[rows[row]][static_cast<std::size_t>(field)].starts_with(prefix))
                    expected = static_cast<long long>(row);
            ASSERT_EQ(t.table.findFirst(view, field, prefix), expected)
                << what << ", locating '" << prefix << "' in field " << field;
        }
    }
}

struct SearchCase {
    const char *name;
    Edits edits;
    std::size_t recordsPerThread; // 0: as the program runs
};

class RecordSearch : public ::testing::TestWithParam<SearchCase> {
protected:
    void SetUp() override { RecordTable::setRecordsPerThread(GetParam().recordsPerThread); }
    void TearDown() override { RecordTable::setRecordsPerThread(0); }
};

TEST_P(RecordSearch, ShowsWhatAScanFindsAndAnswersForEveryRecordThroughEdits)
{
    std::mt19937 rng(2024);
    Tables t = makeTables(GetParam().edits, rng);
    engine::RecordView view;
    engine::Selection selection;
    for (const Query &q : queries()) {
        const std::string what = q.name;
        t.table.search(q.conditions, selection);
        view.show(selection, t.table.order());
        std::vector<std::size_t> rows = scan(t, q.conditions);
        expectShows(t, view, rows, what);
        ASSERT_FALSE(HasFatalFailure());

        // Edits of what is shown: the view keeps the records in place, as
        // the data set's editing does, whether they still pass or not.
        if (!rows.empty()) {
            Record changed = t.model[rows[0]];
            changed[2] = "изменено";
            const std::uint32_t id = t.table.replace(rows[0], changed);
            t.model[rows[0]] = changed;
            view.recordReplaced(0, id);
        }
        const std::size_t row = std::min<std::size_t>(1, rows.size());
        const std::size_t position = row < rows.size() ? rows[row] : t.model.size();
        const Record added{"ДОБАВЛЕН", "15", "xy"};
        view.recordInserted(row, t.table.insert(position, added));
        t.model.insert(t.model.begin() + static_cast<long>(position), added);
        for (auto &r : rows)
            r += r >= position ? 1 : 0;
        rows.insert(rows.begin() + static_cast<long>(row), position);
        if (rows.size() > 2) {
            const std::size_t last = rows.size() - 1;
            t.table.remove(rows[last]);
            t.model.erase(t.model.begin() + static_cast<long>(rows[last]));
            view.recordRemoved(last);
            rows.pop_back();
        }
        expectShows(t, view, rows, what + " after edits");
        ASSERT_FALSE(HasFatalFailure());

        // The same search again finds what a scan finds now.
        t.table.search(q.conditions, selection);
        view.show(selection, t.table.order());
        expectShows(t, view, scan(t, q.conditions), what + " searched again after edits");
        ASSERT_FALSE(HasFatalFailure());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordSearch,
    ::testing::Values(SearchCase{"as_read", Edits::None, 0}, SearchCase{"deleted", Edits::Deleted, 0},
                      SearchCase{"inserted", Edits::Inserted, 0}, SearchCase{"replaced", Edits::Replaced, 0},
                      SearchCase{"all_edits", Edits::All, 0}, SearchCase{"as_read_on_threads", Edits::None, 2048},
                      SearchCase{"all_edits_on_threads", Edits::All, 2048},
                      SearchCase{"deleted_on_threads", Edits::Deleted, 4096}),
    [](const auto &info) { return std::string(info.param.name); });

// A field of exactly 256 distinct values has one-byte ranks whose every
// value a condition may cover: the whole range must still pass.
TEST(RecordSearchRanks, RangeAsWideAsTheRankWidthPassesEveryRecord)
{
    std::mt19937 rng(99);
    Tables t;
    engine::DataPacket packet;
    packet.fields.resize(3);
    packet.records = engine::RecordStore(3);
    for (int i = 0; i < 8192; ++i) {
        char value[8];
        std::snprintf(value, sizeof value, "v%03d", i % 256);
        t.model.push_back({value, std::to_string(rng() % 3), ""});
        packet.records.append(std::span<const std::string>(t.model.back()));
    }
    t.table = RecordTable(std::move(packet));
    ASSERT_EQ(t.table.index(0).ranks().width, 1);
    for (const auto &conditions : std::vector<std::vector<FilterCondition>>{
             {condition(0, "v")},
             {condition(0, "v"), condition(1, "1")},
             {condition(1, "2"), condition(0, "")},
             {condition(0, "v2")},
         }) {
        engine::RecordView view;
        engine::Selection selection;
        t.table.search(conditions, selection);
        view.show(selection, t.table.order());
        expectShows(t, view, scan(t, conditions), conditions[0].text + " and more");
    }
}

} // namespace
