/*
 * Drives a RecordTable through random inserts, removes and replaces while a plain vector of
 * records tracks the same changes. After every step, select must return what a brute-force scan
 * finds, in record order, and findFirst must agree with a row-by-row search both in a filtered
 * view and with everything shown. A final pass compares every stored value. A second test checks
 * that ValueSorter gives a stable bytewise order, both from sort and from sortAll, for three
 * limits on distinct values.
 */
#include "engine/RecordTable.h"
#include "engine/RecordView.h"
#include "engine/ValueSorter.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using engine::FilterCondition;
using engine::RecordTable;

// Short values over a tiny alphabet, Cyrillic among it, so that prefixes,
// equal values and long shared beginnings are common.
std::string randomValue(std::mt19937 &rng)
{
    // The pieces include "*", an apostrophe and a blank, which are special in filter text; here
    // conditions are built directly, so they are plain bytes. "AB" and "ABCDEFGH" share long
    // beginnings.
    static const char *pieces[] = {"А", "Б", "AB", "ABCDEFGH", "*", "'", " ", "ИВАНОВ"};
    std::string v;
    // n runs from 0 to 3, so about a quarter of the values are empty.
    const int n = static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i)
        v += pieces[rng() % 8];
    return v;
}

std::vector<std::string> randomRecord(std::mt19937 &rng)
{
    return {randomValue(rng), randomValue(rng), randomValue(rng)};
}

// Returns positions in ascending model order, the order select's result is expected to follow.
engine::Positions bruteForce(const std::vector<std::vector<std::string>> &model,
                                      const std::vector<FilterCondition> &conditions)
{
    engine::Positions result;
    for (std::size_t r = 0; r < model.size(); ++r) {
        bool pass = true;
        for (const auto &c : conditions) {
            const std::string &v = model[r][static_cast<std::size_t>(c.field)];
            pass = pass && (c.prefix ? v.starts_with(c.text) : v == c.text);
        }
        if (pass)
            result.push_back(static_cast<std::uint32_t>(r));
    }
    return result;
}

// The positions in the data set of records given by id.
engine::Positions positions(const RecordTable &table, const engine::Positions &ids)
{
    // select gives ids, which stay with a record while positions shift, so they are mapped to
    // current positions before comparing with the model.
    engine::Positions result;
    for (const std::uint32_t id : ids)
        result.push_back(static_cast<std::uint32_t>(table.positionOf(id)));
    return result;
}

TEST(RecordTable, FindsWhatAScanFindsThroughEveryChange)
{
    std::mt19937 rng(12345);
    std::vector<std::vector<std::string>> model;
    engine::DataPacket packet;
    packet.fields.resize(3);
    packet.records = engine::RecordStore(3);
    for (int i = 0; i < 300; ++i) {
        model.push_back(randomRecord(rng));
        packet.records.append(std::span<const std::string>(model.back()));
    }
    RecordTable table(std::move(packet));

    for (int step = 0; step < 400; ++step) {
        // Action 3 makes no edit, and a remove or replace is skipped on an empty model, so some
        // steps search an unchanged table.
        const unsigned action = rng() % 4;
        if (action == 0) {
            // at may equal the size, which appends after the last record.
            const std::size_t at = rng() % (model.size() + 1);
            auto rec = randomRecord(rng);
            table.insert(at, rec);
            model.insert(model.begin() + static_cast<long>(at), rec);
        } else if (action == 1 && !model.empty()) {
            const std::size_t at = rng() % model.size();
            table.remove(at);
            model.erase(model.begin() + static_cast<long>(at));
        } else if (action == 2 && !model.empty()) {
            const std::size_t at = rng() % model.size();
            auto rec = model[at];
            rec[rng() % 3] = randomValue(rng);
            table.replace(at, rec);
            model[at] = rec;
        }
        std::vector<FilterCondition> conditions;
        const int count = 1 + static_cast<int>(rng() % 3);
        for (int c = 0; c < count; ++c) {
            const int field = static_cast<int>(rng() % 3);
            std::string text = randomValue(rng);
            // Three of four conditions are prefix matches; the rest need the whole value to be
            // equal.
            const bool prefix = rng() % 4 != 0;
            conditions.push_back({.fieldName = {}, .text = std::move(text), .prefix = prefix, .field = field});
        }
        // The comparison is ordered, so select must list records in data-set order, not in value
        // order.
        ASSERT_EQ(positions(table, table.select(conditions)), bruteForce(model, conditions)) << "step " << step;

        // Locating in a filtered view and in the whole table.
        engine::RecordView view;
        engine::Positions ids;
        // The view holds only records passing the first condition, as ids listed in position
        // order.
        for (const std::uint32_t p : bruteForce(model, {conditions[0]}))
            ids.push_back(table.idAt(p));
        view.show(std::move(ids), table.order(), table.store().size());
        const std::string prefix = randomValue(rng);
        long long expected = -1;
        // expected is the first view row whose field 1 starts with the prefix, or -1 if there is
        // none; an empty prefix matches row 0 of a non-empty view.
        for (std::size_t row = 0; row < view.size() && expected < 0; ++row) {
            if (model[table.positionOf(view.id(row))][1].starts_with(prefix))
                expected = static_cast<long long>(row);
        }
        ASSERT_EQ(table.findFirst(view, 1, prefix), expected) << "step " << step;
        // With everything shown, view rows equal model positions, so the expectation scans the
        // model directly.
        view.showAll(table.order());
        expected = -1;
        for (std::size_t row = 0; row < model.size() && expected < 0; ++row) {
            if (model[row][2].starts_with(prefix))
                expected = static_cast<long long>(row);
        }
        ASSERT_EQ(table.findFirst(view, 2, prefix), expected) << "step " << step;
    }
    // After 400 steps, every stored value must equal the model's.
    for (std::size_t r = 0; r < model.size(); ++r) {
        for (int f = 0; f < 3; ++f)
            ASSERT_EQ(table.valueAt(r, f), model[r][static_cast<std::size_t>(f)]);
    }
}

} // namespace

namespace {

// Both ways of sorting a field give the bytewise order, equal values by position.
TEST(ValueSorter, DictionaryAndRadixGiveTheSameOrder)
{
    std::mt19937 rng(99);
    // Values share long beginnings, such as "ABCDEFG" and "ABCDEFGH", and mix one-byte and
    // two-byte characters, so byte order differs from character counts.
    static const char *pieces[] = {"А", "AB", "ABCDEFG", "ABCDEFGH", "\x01", "Я", "ЯЯЯЯЯЯЯЯЯЯ", "0"};
    engine::RecordStore store(1);
    std::vector<std::string> values;
    for (int i = 0; i < 5000; ++i) {
        std::string v;
        const int n = static_cast<int>(rng() % 6);
        for (int k = 0; k < n; ++k)
            v += pieces[rng() % 8];
        values.push_back(v);
        store.append(std::span<const std::string>(&values.back(), 1));
    }
    std::vector<std::uint32_t> expected(values.size());
    for (std::uint32_t i = 0; i < expected.size(); ++i)
        expected[i] = i;
    // stable_sort keeps equal values in position order, which is the tie rule both ways of sorting
    // must follow.
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });

    // Limits of 0, 10 and 65536 distinct values; each must give exactly the same order.
    for (const std::size_t maxDistinct : {std::size_t{0}, std::size_t{10}, std::size_t{1} << 16}) {
        engine::ValueSorter sorter(maxDistinct);
        const engine::Positions sorted = sorter.sort(store, 0);
        ASSERT_EQ(std::vector<std::uint32_t>(sorted.begin(), sorted.end()), expected) << maxDistinct;
        // With a single field, sortAll's only order is at index 0, and it must match sort.
        const engine::Positions all = sorter.sortAll(store).at(0);
        ASSERT_EQ(std::vector<std::uint32_t>(all.begin(), all.end()), expected) << maxDistinct;
    }
}

} // namespace
