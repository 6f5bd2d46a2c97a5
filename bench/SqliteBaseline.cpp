/*
 * Builds an in-memory SQLite copy of a data set and answers prefix queries against it. The
 * constructor makes one TEXT column per field, named after it, and inserts every row in one
 * transaction through a single prepared statement; createIndexes then adds an index per field and
 * runs ANALYZE. select turns each (field, prefix) pair into a GLOB, LIKE or bytewise range
 * condition, joins them with AND and returns rowids in ascending order. exec turns any SQLite
 * failure into a runtime_error.
 */
#include "SqliteBaseline.h"

#include <sqlite3.h>

#include <stdexcept>

SqliteBaseline::SqliteBaseline(engine::DataSet &ds)
{
    if (sqlite3_open(":memory:", &db_) != SQLITE_OK)
        throw std::runtime_error("sqlite3_open failed");
    std::string create = "CREATE TABLE dir(";
    std::string insert = "INSERT INTO dir VALUES(";
    for (int f = 0; f < ds.fieldCount(); ++f) {
        fields_.push_back(ds.field(f).name);
        // Field names go into the SQL unquoted, so each must already be a valid SQL identifier.
        create += (f ? ", " : "") + ds.field(f).name + " TEXT";
        insert += f ? ", ?" : "?";
    }
    exec(create + ")");
    // LIKE compares upper and lower case apart, as the data set's filter does.
    exec("PRAGMA case_sensitive_like = ON");
    // One transaction for all rows, so SQLite commits once rather than once per insert.
    exec("BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &st, nullptr);
    for (int row = 0; row < ds.rowCount(); ++row) {
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const std::string_view v = ds.text(row, f);
            // SQLITE_STATIC lets SQLite read the view without copying; the data set's text only
            // has to stay valid until the step just below.
            sqlite3_bind_text(st, f + 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        }
        sqlite3_step(st);
        // Reset lets the same statement run for the next row; every column is bound again there,
        // so no value carries over.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec("COMMIT");
}

SqliteBaseline::~SqliteBaseline()
{
    sqlite3_close(db_);
}

void SqliteBaseline::createIndexes()
{
    for (const auto &f : fields_)
        exec("CREATE INDEX idx_" + f + " ON dir(" + f + ")");
    exec("ANALYZE");
}

const char *SqliteBaseline::planName(Plan plan)
{
    switch (plan) {
    case Plan::Glob: return "glob";
    case Plan::Range: return "range";
    case Plan::Like: return "like";
    }
    // Reached only for a value outside the three named plans.
    return "";
}

std::vector<long long> SqliteBaseline::select(const std::vector<std::pair<std::string, std::string>> &conditions,
                                              Plan plan)
{
    std::string sql = "SELECT rowid FROM dir";
    std::vector<std::string> parameters;
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        const auto &[field, prefix] = conditions[i];
        sql += i ? " AND " : " WHERE ";
        switch (plan) {
        case Plan::Glob:
            sql += field + " GLOB ?";
            parameters.push_back(prefix + "*");
            break;
        case Plan::Like:
            sql += field + " LIKE ?";
            parameters.push_back(prefix + "%");
            break;
        case Plan::Range: {
            // Texts compare bytewise: the prefix with its last byte raised
            // is the first text past every text that begins with it.
            std::string upper = prefix;
            // Trailing 0xFF bytes cannot be raised, so they are dropped first: "a\xFF" becomes
            // "b", giving the range ["a\xFF", "b").
            while (!upper.empty() && static_cast<unsigned char>(upper.back()) == 0xFF)
                upper.pop_back();
            // An empty prefix, or one made only of 0xFF bytes, has no text past it, so only the
            // lower bound is kept.
            if (upper.empty()) {
                sql += field + " >= ?";
                parameters.push_back(prefix);
            } else {
                upper.back() = static_cast<char>(static_cast<unsigned char>(upper.back()) + 1);
                sql += field + " >= ? AND " + field + " < ?";
                parameters.push_back(prefix);
                parameters.push_back(upper);
            }
            break;
        }
        }
    }
    sql += " ORDER BY rowid";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    for (std::size_t i = 0; i < parameters.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), parameters[i].c_str(), -1, SQLITE_STATIC);
    std::vector<long long> ids;
    while (sqlite3_step(st) == SQLITE_ROW)
        ids.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return ids;
}

void SqliteBaseline::exec(const std::string &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite may leave the message null; it is copied before being freed so the exception can
        // still carry it.
        const std::string message = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}
