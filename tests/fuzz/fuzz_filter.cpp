// The filter: on a small data set, the records the data set shows for a
// filter text are exactly those a plain scan of every record finds with the
// parsed conditions, in the data set's order. A text that fails leaves the
// filter in force as it was. Each input holds up to four filter texts, one a
// line, set one after the other.

#include "FuzzSupport.h"

#include "engine/DataSet.h"
#include "engine/DataSetError.h"
#include "engine/FilterExpression.h"
#include "engine/Text.h"
#include "engine/XmlDataFile.h"

#include <fstream>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace {

using Row = std::vector<std::string>;

// The data file's three fields; scan matches a condition's field name against these ignoring case,
// and each row of kRows gives its values in this order.
const std::vector<std::string> kFields{"Nsa_famili", "Nsa_tele", "X1"};

// The values include ones that differ only by case, ones that are prefixes of others, empty ones,
// quotes, asterisks and blanks at either end.
const std::vector<Row> kRows{
    {"ИВАНОВ", "123", "a"},  {"ИВАНОВА", "1234", "A"}, {"ИВ", "", "a*"},     {"", "123", "*"},
    {"ИВАНОВ", "", "'"},     {"O'NEIL", "12", "''"},   {"A B", "1", "ab"},   {" A", "21", "a b"},
    {"ИВАНОВ", "123", "AB"}, {"ИВАН*", "*", "a"},      {"и", "0", ""},       {"И", "123 ", "x"},
};

// Set by writeData; g_dataSet is opened once on this file and shared by every input, so each input
// first resets its filter.
std::string g_fileName;
std::unique_ptr<engine::DataSet> g_dataSet;

// Builds a packet of string fields (width 20, not required) holding every row, and writes it as
// XML into a fresh folder under /tmp.
void writeData()
{
    engine::DataPacket packet;
    for (const std::string &name : kFields)
        packet.fields.push_back({name, "string", 20, false, {}});
    packet.records = engine::RecordStore(int(kFields.size()));
    for (const Row &row : kRows)
        packet.records.append(std::span<const std::string>(row));
    fuzz::StringStream out;
    engine::XmlDataFile::write(packet, out);
    // mkdtemp replaces the XXXXXX in place, so the name must be a writable array.
    char folder[] = "/tmp/abonix-fuzz-filter-XXXXXX";
    if (!::mkdtemp(folder))
        fuzz::failed("mkdtemp");
    g_fileName = std::string(folder) + "/abonix.xml";
    std::ofstream(g_fileName, std::ios::binary) << out.text;
}

// The records that pass, by a plain scan; nothing when a field is unknown.
std::optional<std::vector<std::size_t>> scan(const engine::FilterExpression &expression)
{
    // fields[c] is the column of condition c: the first field in kFields order whose name matches.
    std::vector<int> fields;
    for (const engine::FilterCondition &c : expression.conditions()) {
        int field = -1;
        for (int f = 0; f < int(kFields.size()) && field < 0; ++f)
            if (engine::text::equalsIgnoreCase(kFields[std::size_t(f)], c.fieldName))
                field = f;
        // An unknown field makes the expectation that the data set refuses the filter.
        if (field < 0)
            return std::nullopt;
        fields.push_back(field);
    }
    std::vector<std::size_t> passing;
    // A record passes when every condition matches its column; with no conditions every record
    // passes.
    for (std::size_t r = 0; r < kRows.size(); ++r) {
        bool all = true;
        for (std::size_t c = 0; c < fields.size() && all; ++c)
            all = expression.conditions()[c].matches(kRows[r][std::size_t(fields[c])]);
        if (all)
            passing.push_back(r);
    }
    return passing;
}

// The conditions written back as a filter text.
std::string written(const engine::FilterExpression &expression)
{
    // Conditions joined by " And ", each quoted with inner quotes doubled and a prefix marked by *
    // before the closing quote: text O'N as a prefix of Nsa_famili gives Nsa_famili = 'O''N*'.
    std::string text;
    for (const engine::FilterCondition &c : expression.conditions()) {
        if (!text.empty())
            text += " And ";
        text += c.fieldName + " = '";
        for (const char ch : c.text)
            text += ch == '\'' ? std::string("''") : std::string(1, ch);
        text += c.prefix ? "*'" : "'";
    }
    return text;
}

// Field names are compared exactly here, with case, in condition order.
bool sameConditions(const engine::FilterExpression &a, const engine::FilterExpression &b)
{
    if (a.conditions().size() != b.conditions().size())
        return false;
    for (std::size_t i = 0; i < a.conditions().size(); ++i) {
        const auto &x = a.conditions()[i];
        const auto &y = b.conditions()[i];
        if (x.fieldName != y.fieldName || x.text != y.text || x.prefix != y.prefix)
            return false;
    }
    return true;
}

// Checks the count, then every field of each shown row against the record expected at that
// position.
void expectShown(const engine::DataSet &ds, const std::vector<std::size_t> &rows, const std::string &filter)
{
    if (ds.recordCount() != int(rows.size()))
        fuzz::failed("filter \"" + filter + "\": " + std::to_string(ds.recordCount()) + " records shown, "
                     + std::to_string(rows.size()) + " pass");
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (int f = 0; f < int(kFields.size()); ++f)
            if (ds.text(int(i), f) != kRows[rows[i]][std::size_t(f)])
                fuzz::failed("filter \"" + filter + "\": row " + std::to_string(i) + " is not record "
                             + std::to_string(rows[i]));
}

} // namespace

// Called once before any input, so the file is written and the data set opened only once.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    writeData();
    g_dataSet = std::make_unique<engine::DataSet>();
    g_dataSet->setFileName(g_fileName);
    g_dataSet->open();
    g_dataSet->setFiltered(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    engine::DataSet &ds = *g_dataSet;
    // The records the data set should show; all of them for the empty filter set just below.
    std::vector<std::size_t> inForce;
    for (std::size_t r = 0; r < kRows.size(); ++r)
        inForce.push_back(r);
    ds.setFilter(std::string());
    expectShown(ds, inForce, "");

    std::string_view input(reinterpret_cast<const char *>(data), size);
    // A last line without a line end is taken whole: "a\nb" gives "a" and then "b".
    for (int n = 0; n < 4 && !input.empty(); ++n) {
        const std::size_t end = input.find('\n');
        const std::string filter(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

        std::optional<std::vector<std::size_t>> expected;
        try {
            // A text that parse rejects with DataSetError leaves expected empty, as an unknown
            // field in scan does.
            const auto expression = engine::FilterExpression::parse(filter);
            const auto again = engine::FilterExpression::parse(written(expression));
            if (!sameConditions(expression, again))
                fuzz::failed("filter \"" + filter + "\" written back as \"" + written(expression)
                             + "\" parses to other conditions");
            expected = scan(expression);
        } catch (const engine::DataSetError &) {
        }
        bool refused = false;
        try {
            ds.setFilter(filter);
        } catch (const engine::DataSetError &) {
            refused = true;
        }
        // The data set must refuse exactly the texts that parse or scan reject.
        if (refused != !expected)
            fuzz::failed("filter \"" + filter + (refused ? "\" refused by the data set" : "\" taken by the data set"));
        // A refused text keeps inForce as it was, since the filter before it stays in force.
        if (expected)
            inForce = *expected;
        expectShown(ds, inForce, filter);
    }
    return 0;
}
