#include "engine/XmlPacketReader.h"

#include "engine/DataSetError.h"
#include "engine/InputFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace engine {

namespace {

using Kind = XmlScanner::Kind;

constexpr std::size_t kBatch = std::size_t{1} << 20;

} // namespace

DataPacket XmlPacketReader::run()
{
    prolog();
    body();
    epilog();
    return std::move(packet_);
}

void XmlPacketReader::fail(const std::string &what, std::size_t pos)
{
    throw DataSetError("Cannot read data file " + file_.fileName() + ": " + src_.where(pos) + ": " + what);
}

// The next item at pos_, reading more of the file as needed; nullopt
// at the end of the file.
std::optional<XmlScanner::Item> XmlPacketReader::next()
{
    for (;;) {
        if (pos_ >= buf().size() && !src_.more())
            return std::nullopt;
        try {
            if (auto it = XmlScanner::item(buf(), pos_, src_.atEnd()))
                return it;
            if (!src_.more()) {
                if (auto it = XmlScanner::item(buf(), pos_, true))
                    return it;
                fail("the file ends inside this markup", pos_);
            }
        } catch (const XmlSyntaxError &e) {
            fail(e.what, e.pos);
        }
    }
}

std::size_t XmlPacketReader::elementEnd()
{
    for (;;) {
        try {
            if (auto end = XmlScanner::elementEnd(buf(), pos_))
                return *end;
        } catch (const XmlSyntaxError &e) {
            fail(e.what, e.pos);
        }
        if (!src_.more())
            fail("the file ends before this element does", pos_);
    }
}

void XmlPacketReader::dropProcessed()
{
    src_.consume(pos_);
    pos_ = 0;
}

bool XmlPacketReader::skippable(const XmlScanner::Item &it) const
{
    return it.kind == Kind::Comment || it.kind == Kind::ProcessingInstruction ||
           (it.kind == Kind::Text && XmlScanner::isBlank(std::string_view(buf()).substr(pos_, it.end - pos_)));
}

void XmlPacketReader::prolog()
{
    for (;;) {
        const auto it = next();
        if (!it)
            fail("no DATAPACKET element", pos_);
        if (skippable(*it)) {
            pos_ = it->end;
            continue;
        }
        if (it->kind != Kind::StartTag || it->name != "DATAPACKET")
            fail("DATAPACKET element expected", pos_);
        pos_ = it->end;
        return;
    }
}

void XmlPacketReader::body()
{
    bool haveMetadata = false;
    for (;;) {
        const auto it = next();
        if (!it)
            fail("the file ends before </DATAPACKET>", pos_);
        if (skippable(*it)) {
            pos_ = it->end;
        } else if (it->kind == Kind::StartTag && it->name == "METADATA" && !haveMetadata) {
            metadata(elementEnd());
            haveMetadata = true;
        } else if ((it->kind == Kind::StartTag || it->kind == Kind::EmptyTag) && it->name == "ROWDATA") {
            if (!haveMetadata)
                fail("ROWDATA comes before METADATA", pos_);
            pos_ = it->end;
            if (it->kind == Kind::StartTag)
                rows();
        } else if (it->kind == Kind::EndTag && it->name == "DATAPACKET") {
            if (!haveMetadata)
                fail("DATAPACKET holds no METADATA", pos_);
            pos_ = it->end;
            return;
        } else {
            fail("unexpected content in DATAPACKET", pos_);
        }
    }
}

void XmlPacketReader::epilog()
{
    while (const auto it = next()) {
        if (!skippable(*it))
            fail("unexpected content after </DATAPACKET>", pos_);
        pos_ = it->end;
    }
}

// Parses buf()[pos_, end) in place with pugixml; pos_ moves to end. The
// nodes point into the buffer: read them before reading more of the file.
pugi::xml_node XmlPacketReader::parse(std::size_t end)
{
    const auto result = doc_.load_buffer_inplace(buf().data() + pos_, end - pos_,
                                                 pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
    if (!result)
        fail(result.description(), pos_ + static_cast<std::size_t>(result.offset));
    pieceStart_ = pos_;
    pos_ = end;
    return doc_;
}

void XmlPacketReader::metadata(std::size_t end)
{
    const pugi::xml_node meta = parse(end).child("METADATA");
    const pugi::xml_node fields = meta.child("FIELDS");
    for (const pugi::xml_node f : fields.children("FIELD"))
        packet_.fields.push_back(field(f));
    if (packet_.fields.empty())
        fail("METADATA declares no fields", pieceStart_);
    for (const pugi::xml_attribute a : meta.child("PARAMS").attributes())
        packet_.params.emplace_back(a.name(), a.value());
    packet_.records = RecordStore(static_cast<int>(packet_.fields.size()));
    values_.assign(packet_.fields.size(), {});
}

FieldDef XmlPacketReader::field(const pugi::xml_node f)
{
    FieldDef def;
    bool named = false;
    for (const pugi::xml_attribute a : f.attributes()) {
        const std::string_view name = a.name();
        const std::string_view value = a.value();
        if (name == "attrname") {
            def.name = value;
            named = true;
        } else if (name == "fieldtype") {
            def.type = value;
        } else if (name == "WIDTH") {
            const auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), def.width);
            if (ec != std::errc() || p != value.data() + value.size() || def.width < 0)
                fail("the WIDTH of a FIELD is not a number: \"" + std::string(value) + "\"", pieceStart_);
        } else if (name == "required") {
            def.required = value == "true";
            if (value != "true" && value != "false")
                def.extra.emplace_back(name, value);
        } else {
            def.extra.emplace_back(name, value);
        }
    }
    if (!named || def.name.empty())
        fail("a FIELD has no attrname", pieceStart_);
    return def;
}

void XmlPacketReader::rows()
{
    for (;;) {
        dropProcessed();
        const std::size_t start = pos_;
        bool done = false;
        while (!done && pos_ - start < kBatch) {
            const auto it = next();
            if (!it)
                fail("the file ends before </ROWDATA>", pos_);
            if (it->kind == Kind::EndTag && it->name == "ROWDATA") {
                done = true;
            } else if (skippable(*it) || it->kind == Kind::EmptyTag) {
                pos_ = it->end;
            } else if (it->kind == Kind::StartTag) {
                pos_ = elementEnd();
            } else {
                fail("unexpected content in ROWDATA", pos_);
            }
        }
        const std::size_t end = pos_;
        pos_ = start;
        const pugi::xml_node batch = parse(end);
        for (const pugi::xml_node row : batch.children())
            this->row(row);
        if (done) {
            pos_ = next()->end; // </ROWDATA>
            return;
        }
    }
}

void XmlPacketReader::row(const pugi::xml_node row)
{
    if (row.type() != pugi::node_element)
        return; // comments and processing instructions between rows
    if (std::strcmp(row.name(), "ROW") != 0)
        fail(std::string("unexpected element <") + row.name() + "> in ROWDATA",
             pieceStart_ + static_cast<std::size_t>(row.offset_debug()));
    if (row.first_child())
        fail("a ROW holds nested content, which is not supported",
             pieceStart_ + static_cast<std::size_t>(row.offset_debug()));
    std::fill(values_.begin(), values_.end(), std::string_view());
    const auto &fields = packet_.fields;
    std::size_t hint = 0;
    for (const pugi::xml_attribute a : row.attributes()) {
        // Attributes come in field order, empty fields left out: look
        // from the field after the last one found, then from the start.
        const char *name = a.name();
        std::size_t f = hint;
        while (f < fields.size() && std::strcmp(fields[f].name.c_str(), name) != 0)
            ++f;
        if (f == fields.size()) {
            f = 0;
            while (f < hint && std::strcmp(fields[f].name.c_str(), name) != 0)
                ++f;
            if (f == hint)
                continue; // not a field: row state and the like
        }
        values_[f] = a.value();
        hint = f + 1;
    }
    packet_.records.append(values_);
}

} // namespace engine
