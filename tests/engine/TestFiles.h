#pragma once

// Temporary folders and small data files for the engine's tests.

#include "engine/DataPacket.h"

#include <filesystem>
#include <string>
#include <vector>

namespace enginetest {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);

// One directory record: the seven text fields in their order.
using Row = std::vector<std::string>;

// The XML form of a directory of the seven fields holding `rows`.
std::string directoryXml(const std::vector<Row> &rows);

// A small directory used by several tests.
std::vector<Row> sampleRows();

// A packet of three text fields, A, B and C, holding `records` (three values each).
engine::DataPacket packetOf(const std::vector<Row> &records);

} // namespace enginetest
