#include "engine/XmlDataFile.h"

#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/OutputStream.h"
#include "engine/Text.h"
#include "engine/XmlScanner.h"
#include "engine/XmlSource.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {

namespace {

using Kind = XmlScanner::Kind;

constexpr std::size_t kBatch = std::size_t{1} << 20;

// Reads the document item by item; hands METADATA and batches of ROWs to
// pugixml, parsing each piece in place in a scratch copy.
class Reader {
public:
    Reader(InputFile &file, XmlSource::Encoding encoding) : file_(file), src_(file, encoding) {}

    DataPacket run()
    {
        prolog();
        body();
        epilog();
        return std::move(packet_);
    }

private:
    std::string &buf() { return src_.buffer(); }
    const std::string &buf() const { return src_.buffer(); }

    [[noreturn]] void fail(const std::string &what, std::size_t pos) const
    {
        throw DataSetError("Cannot read data file " + file_.fileName() + ": " + src_.where(pos) + ": " + what);
    }

    // The next item at pos_, reading more of the file as needed; nullopt
    // at the end of the file.
    std::optional<XmlScanner::Item> next()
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

    std::size_t elementEnd()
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

    void dropProcessed()
    {
        src_.consume(pos_);
        pos_ = 0;
    }

    bool skippable(const XmlScanner::Item &it) const
    {
        return it.kind == Kind::Comment || it.kind == Kind::ProcessingInstruction ||
               (it.kind == Kind::Text && XmlScanner::isBlank(std::string_view(buf()).substr(pos_, it.end - pos_)));
    }

    void prolog()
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

    void body()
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

    void epilog()
    {
        while (const auto it = next()) {
            if (!skippable(*it))
                fail("unexpected content after </DATAPACKET>", pos_);
            pos_ = it->end;
        }
    }

    // Parses buf()[pos_, end) with pugixml; pos_ moves to end.
    pugi::xml_node parse(std::size_t end)
    {
        scratch_.assign(buf().begin() + static_cast<std::ptrdiff_t>(pos_), buf().begin() + static_cast<std::ptrdiff_t>(end));
        const auto result = doc_.load_buffer_inplace(scratch_.data(), scratch_.size(),
                                                     pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
        if (!result)
            fail(result.description(), pos_ + static_cast<std::size_t>(result.offset));
        pieceStart_ = pos_;
        pos_ = end;
        return doc_;
    }

    void metadata(std::size_t end)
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

    FieldDef field(const pugi::xml_node f)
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

    void rows()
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

    void row(const pugi::xml_node row)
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
            const char *name = a.name();
            std::size_t f = hint;
            if (f >= fields.size() || fields[f].name != name) {
                f = 0;
                while (f < fields.size() && fields[f].name != name)
                    ++f;
                if (f == fields.size())
                    continue; // not a field: row state and the like
            }
            values_[f] = a.value();
            hint = f + 1;
        }
        packet_.records.append(values_);
    }

    InputFile &file_;
    XmlSource src_;
    std::size_t pos_ = 0;
    std::size_t pieceStart_ = 0;
    std::vector<char> scratch_;
    pugi::xml_document doc_;
    DataPacket packet_;
    std::vector<std::string_view> values_;
};

void appendEscaped(OutputBuffer &out, std::string_view v)
{
    std::size_t plain = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const auto c = static_cast<unsigned char>(v[i]);
        const char *esc = nullptr;
        char num[8];
        switch (c) {
        case '&': esc = "&amp;"; break;
        case '<': esc = "&lt;"; break;
        case '>': esc = "&gt;"; break;
        case '"': esc = "&quot;"; break;
        default:
            if (c < 0x20) {
                std::snprintf(num, sizeof num, "&#%u;", static_cast<unsigned>(c));
                esc = num;
            }
        }
        if (esc) {
            out.append(v.substr(plain, i - plain));
            out.append(std::string_view(esc));
            plain = i + 1;
        }
    }
    out.append(v.substr(plain));
}

void appendAttribute(OutputBuffer &out, std::string_view name, std::string_view value)
{
    out.append(' ');
    out.append(name);
    out.append("=\"");
    appendEscaped(out, value);
    out.append('"');
}

} // namespace

DataPacket XmlDataFile::read(InputFile &file)
{
    const XmlSource::Encoding encoding = XmlSource::detectEncoding(file);
    return Reader(file, encoding).run();
}

void XmlDataFile::write(const DataPacket &packet, OutputStream &sink)
{
    OutputBuffer out(sink);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    for (const FieldDef &f : packet.fields) {
        out.append("<FIELD");
        appendAttribute(out, "attrname", f.name);
        appendAttribute(out, "fieldtype", f.type);
        if (f.width > 0)
            appendAttribute(out, "WIDTH", std::to_string(f.width));
        if (f.required)
            appendAttribute(out, "required", "true");
        for (const auto &[name, value] : f.extra)
            appendAttribute(out, name, value);
        out.append("/>");
    }
    out.append("</FIELDS><PARAMS");
    for (const auto &[name, value] : packet.params)
        appendAttribute(out, name, value);
    out.append("/></METADATA><ROWDATA>\n");
    const RecordStore &records = packet.records;
    const int fieldCount = static_cast<int>(packet.fields.size());
    for (std::size_t r = 0; r < records.size(); ++r) {
        out.append("<ROW");
        for (int f = 0; f < fieldCount; ++f) {
            const std::string_view v = records.value(r, f);
            if (!v.empty())
                appendAttribute(out, packet.fields[static_cast<std::size_t>(f)].name, v);
        }
        out.append("/>\n");
    }
    out.append("</ROWDATA></DATAPACKET>\n");
    out.flush();
}

} // namespace engine
