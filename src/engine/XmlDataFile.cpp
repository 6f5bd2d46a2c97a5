#include "engine/XmlDataFile.h"

#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/OutputStream.h"
#include "engine/RecordTable.h"
#include "engine/XmlPacketReader.h"
#include "engine/XmlSource.h"

#include <cstdio>

namespace engine {

namespace {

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
    return XmlPacketReader(file, encoding).run();
}

void XmlDataFile::write(const RecordTable &table, OutputStream &sink)
{
    OutputBuffer out(sink);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
    for (const FieldDef &f : table.fields()) {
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
    for (const auto &[name, value] : table.params())
        appendAttribute(out, name, value);
    out.append("/></METADATA><ROWDATA>\n");
    const RecordStore &records = table.store();
    const int fieldCount = static_cast<int>(table.fields().size());
    std::vector<std::string_view> values(static_cast<std::size_t>(fieldCount));
    for (const auto &piece : table.order().pieces()) {
        for (std::uint32_t k = 0; k < piece.count; ++k) {
            records.values(piece.first + k, values);
            out.append("<ROW");
            for (int f = 0; f < fieldCount; ++f) {
                const std::string_view v = values[static_cast<std::size_t>(f)];
                if (!v.empty())
                    appendAttribute(out, table.fields()[static_cast<std::size_t>(f)].name, v);
            }
            out.append("/>\n");
        }
    }
    out.append("</ROWDATA></DATAPACKET>\n");
    out.flush();
}

} // namespace engine
