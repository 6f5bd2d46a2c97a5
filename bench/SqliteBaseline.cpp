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
        create += (f ? ", " : "") + ds.field(f).name + " TEXT";
        insert += f ? ", ?" : "?";
    }
    exec(create + ")");
    exec("BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &st, nullptr);
    for (int row = 0; row < ds.rowCount(); ++row) {
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const std::string_view v = ds.text(row, f);
            sqlite3_bind_text(st, f + 1, v.data(), static_cast<int>(v.size()), SQLITE_STATIC);
        }
        sqlite3_step(st);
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

std::vector<long long> SqliteBaseline::select(const std::vector<std::pair<std::string, std::string>> &conditions)
{
    // GLOB compares case-sensitively and can use an index for a literal prefix.
    std::string sql = "SELECT rowid FROM dir";
    for (std::size_t i = 0; i < conditions.size(); ++i)
        sql += (i ? " AND " : " WHERE ") + conditions[i].first + " GLOB ?";
    sql += " ORDER BY rowid";
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db_));
    std::vector<std::string> patterns;
    for (const auto &c : conditions)
        patterns.push_back(c.second + "*");
    for (std::size_t i = 0; i < patterns.size(); ++i)
        sqlite3_bind_text(st, static_cast<int>(i + 1), patterns[i].c_str(), -1, SQLITE_STATIC);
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
        const std::string message = error ? error : "sqlite error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}
