#pragma once

// Reading and writing the data file in either form. Reading tells the form
// from the content; writing picks it by the name's extension.

#include "engine/DataPacket.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class FileOps;

class DataFile {
public:
    // The file's packet; std::nullopt when there is none to read (no such
    // file, a folder, a file of zero bytes). Throws DataSetError "Cannot
    // open file %s" when the file cannot be opened for reading, and a
    // message of what is wrong and where when its content cannot be read.
    static std::optional<DataPacket> load(const std::string &fileName, FileOps &ops);

    // Writes the whole packet, replacing the file only once the new one is
    // complete. Throws DataSetError "Cannot create file %s" when the file
    // cannot be created, and "Cannot write file %s: ..." when writing fails.
    // `sorted`: each field's positions in value order, when known (the
    // binary form stores them). When no file can be created beside it, a
    // writable file is rewritten in place; `detach` is called first, so that
    // whatever still reads the file's old bytes (the packet, when read from
    // a mapping of this very file) stops depending on them.
    static void save(const std::string &fileName, const DataPacket &packet, FileOps &ops,
                     const std::vector<const Positions *> &sorted = {},
                     const std::function<void()> &detach = {});

    // Whether `fileName` is saved in the XML form (its extension, in any
    // letter case, is ".xml").
    static bool savesAsXml(const std::string &fileName);
};

} // namespace engine
