#pragma once

// The same directory in an in-memory SQLite database, to compare filters
// against: each prefix query in every form SQLite offers for it, once
// scanning and once with an index on every field.

#include "engine/DataSet.h"

#include <string>
#include <utility>
#include <vector>

struct sqlite3;

class SqliteBaseline {
public:
    // How a prefix condition is put to SQLite: `field GLOB 'К*'`, the range
    // `field >= 'К' AND field < 'Л'` (bytewise), or `field LIKE 'К%'` with
    // case_sensitive_like on. Which one is fastest depends on the query and
    // on whether indexes exist.
    enum class Plan { Glob, Range, Like };
    static constexpr Plan kPlans[] = {Plan::Glob, Plan::Range, Plan::Like};
    static const char *planName(Plan plan);

    // Copies every record of `ds` (open, unfiltered) into a new table.
    explicit SqliteBaseline(engine::DataSet &ds);
    ~SqliteBaseline();
    SqliteBaseline(const SqliteBaseline &) = delete;
    SqliteBaseline &operator=(const SqliteBaseline &) = delete;

    void createIndexes();
    // Row ids, in the table's order, of the records whose fields begin with
    // the given prefixes (field name, prefix).
    std::vector<long long> select(const std::vector<std::pair<std::string, std::string>> &conditions, Plan plan);

private:
    void exec(const std::string &sql);

    sqlite3 *db_ = nullptr;
    std::vector<std::string> fields_;
};
