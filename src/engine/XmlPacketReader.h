#pragma once

// Reads the XML form item by item: the document's frame with a scanner of
// its own, METADATA and batches of about 1 MiB of ROWs with pugixml, parsed
// in place in the buffer, so that memory stays small whatever the file's size.

#include "engine/DataPacket.h"
#include "engine/XmlScanner.h"
#include "engine/XmlSource.h"

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class InputFile;

class XmlPacketReader {
public:
    XmlPacketReader(InputFile &file, XmlSource::Encoding encoding) : file_(file), src_(file, encoding) {}

    // Throws DataSetError naming what is wrong and where.
    DataPacket run();

private:
    std::string &buf() { return src_.buffer(); }
    const std::string &buf() const { return src_.buffer(); }

    [[noreturn]] void fail(const std::string &what, std::size_t pos);
    // The next item at pos_, reading more of the file as needed; nullopt
    // at the end of the file.
    std::optional<XmlScanner::Item> next();
    std::size_t elementEnd();
    // Drops what was read before pos_ from the buffer.
    void dropProcessed();
    // Blank text, comments and processing instructions.
    bool skippable(const XmlScanner::Item &it) const;
    void prolog();
    void body();
    void epilog();
    // Parses buf()[pos_, end) in place with pugixml; pos_ moves to end. The
    // nodes point into the buffer: read them before reading more of the file.
    pugi::xml_node parse(std::size_t end);
    void metadata(std::size_t end);
    FieldDef field(const pugi::xml_node f);
    void rows();
    void row(const pugi::xml_node row);

    InputFile &file_;
    XmlSource src_;
    std::size_t pos_ = 0;
    std::size_t pieceStart_ = 0;
    pugi::xml_document doc_;
    DataPacket packet_;
    std::vector<std::string_view> values_;
};

} // namespace engine
