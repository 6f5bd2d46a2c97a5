#pragma once

// A data set opened on a small directory in a temporary folder.

#include "TestFiles.h"

#include "engine/DataSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace enginetest {

class DataSetFixture : public ::testing::Test {
protected:
    void open(const std::vector<Row> &rows = sampleRows())
    {
        writeFile(fileName, directoryXml(rows));
        ds.setFileName(fileName);
        ds.open();
    }

    // The surname of every row of the view.
    std::vector<std::string> surnames() const
    {
        std::vector<std::string> r;
        for (int row = 0; row < ds.rowCount(); ++row)
            r.emplace_back(ds.text(row, 0));
        return r;
    }

    std::string currentSurname() const { return std::string(ds.currentText(0)); }

    TempDir dir;
    std::string fileName = dir.file("abonix.xml");
    engine::DataSet ds;
};

// Runs `f`, which must throw DataSetError, and gives its message.
template <typename F>
std::string errorOf(F &&f)
{
    try {
        f();
    } catch (const engine::DataSetError &e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace enginetest
