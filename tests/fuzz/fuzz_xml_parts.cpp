// The XML form read in parts on several threads: whatever the input, the
// outcome is the one reading item after item gives (the same records, or
// the same message). The first byte picks the size of the parts.

#include "FuzzSupport.h"

#include "engine/DataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"
#include "engine/XmlPacketReader.h"

namespace {

std::string outcome(const std::string &path)
{
    try {
        const auto p = engine::DataFile::load(path, engine::FileOps::system());
        if (!p)
            return "nothing";
        std::string s = std::to_string(p->fields.size()) + " fields, " + std::to_string(p->records.size()) + " records\n";
        for (std::size_t id = 0; id < p->records.size(); ++id) {
            s += p->records.encoded(id);
            s += '\n';
        }
        return s;
    } catch (const engine::DataSetError &e) {
        return std::string("error: ") + e.what();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return -1;
    using engine::XmlPacketReader;
    const std::size_t partBytes = 4 + data[0] % 64;
    const fuzz::MemoryFile file(std::string_view(reinterpret_cast<const char *>(data) + 1, size - 1));
    XmlPacketReader::partThreads = 3;
    XmlPacketReader::partBytes = partBytes;
    XmlPacketReader::rowsBetween = std::size_t{1} << 40;
    const std::string expected = outcome(file.path());
    XmlPacketReader::rowsBetween = 1 + data[0] / 64;
    const std::string got = outcome(file.path());
    if (got != expected)
        fuzz::failed("read in parts of " + std::to_string(partBytes) + " bytes:\n" + got.substr(0, 2000) +
                     "\nitem after item:\n" + expected.substr(0, 2000));
    return 0;
}
