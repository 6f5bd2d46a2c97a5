#pragma once

// The same directory in an in-memory SQLite database, to compare filters
// against: once scanning, once with an index on every field.

#include "engine/DataSet.h"

#include <string>
#include <utility>
#include <vector>

struct sqlite3;

class SqliteBaseline {
public:
    // Copies every record of `ds` (open, unfiltered) into a new table.
    explicit SqliteBaseline(engine::DataSet &ds);
    ~SqliteBaseline();
    SqliteBaseline(const SqliteBaseline &) = delete;
    SqliteBaseline &operator=(const SqliteBaseline &) = delete;

    void createIndexes();
    // Row ids, in the table's order, of the records whose fields begin with
    // the given prefixes (field name, prefix).
    std::vector<long long> select(const std::vector<std::pair<std::string, std::string>> &conditions);

private:
    void exec(const std::string &sql);

    sqlite3 *db_ = nullptr;
    std::vector<std::string> fields_;
};
