/*
 * Reads and writes the data packet's XML form. Reading first tries a pass that may refuse the
 * file, and on a refusal reads it again from the start so the error can be reported. Writing emits
 * the header, one FIELD per field, the PARAMS and one ROW per record in the table's order, all
 * through OutputBuffer; ROW values take a fast path when both the name and the value are plain.
 */
#include "engine/XmlDataFile.h"

#include "engine/DataSetError.h"
#include "engine/InputFile.h"
#include "engine/OutputStream.h"
#include "engine/RecordTable.h"
#include "engine/XmlPacketReader.h"
#include "engine/XmlSource.h"
#include "engine/XmlCoding.h"

#include <span>
#include <string_view>
#include <vector>

namespace engine {

namespace {

using xmlcoding::appendAttribute;

// The writer sets these FIELD attributes itself, so a kept extra of the same name goes out at
// occurrence 2 or more, and the reader treats it as an extra.
constexpr std::string_view kFieldAttributes[] = {"attrname", "fieldtype", "WIDTH", "required"};

// Writes attributes kept as read; a name given twice, or one of `reserved`,
// is told apart by its occurrence.
void appendKept(OutputBuffer &out, const std::vector<std::pair<std::string, std::string>> &attributes,
                std::span<const std::string_view> reserved)
{
    // Kept pairs ("x","a") and ("x","b") come out as x="a" and _.n2x="b".
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const std::string &name = attributes[i].first;
        int occurrence = 1;
        for (const std::string_view r : reserved)
            occurrence += name == r;
        for (std::size_t j = 0; j < i; ++j)
            occurrence += attributes[j].first == name;
        appendAttribute(out, name, attributes[i].second, occurrence);
    }
}

} // namespace

// Only Refused leads to the second pass; any other exception from the first pass reaches the
// caller. rewind undoes both the first pass's reading and detectEncoding's.
DataPacket XmlDataFile::read(InputFile &file)
{
    const XmlSource::Encoding encoding = XmlSource::detectEncoding(file);
    try {
        return XmlPacketReader(file, encoding).run();
    } catch (const XmlSource::Refused &) {
        // Read again one item after another, to tell what is wrong and where.
    }
    file.rewind();
    return XmlPacketReader(file, encoding, 1).run();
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
        appendKept(out, f.extra, kFieldAttributes);
        out.append("/>");
    }
    out.append("</FIELDS><PARAMS");
    appendKept(out, table.params(), {});
    out.append("/></METADATA><ROWDATA>\n");
    const RecordStore &records = table.store();
    const auto &fields = table.fields();
    const int fieldCount = static_cast<int>(fields.size());
    // Plain names and values, the usual case, are written without a second look.
    std::vector<std::string> prefixes; // ` NAME="`
    std::vector<bool> plainName;
    for (const FieldDef &f : fields) {
        plainName.push_back(xmlcoding::isPlainName(f.name));
        // Each ROW prefix is built once per field. It is used only where plainName holds, so a
        // name that needs encoding never reaches the output through it.
        prefixes.push_back(" " + f.name + "=\"");
    }
    std::vector<std::string_view> values(fields.size());
    std::string escaped;
    // `values` and `escaped` are reused for every record. An empty value is left out of its ROW.
    auto row = [&](std::uint32_t id) {
        out.append("<ROW");
        records.values(id, values);
        for (int f = 0; f < fieldCount; ++f) {
            const std::string_view v = values[static_cast<std::size_t>(f)];
            if (v.empty())
                continue;
            escaped.clear();
            // When appendPlainValue refuses, whatever it put into `escaped` is dropped, and
            // appendAttribute picks an encoded form instead.
            if (plainName[static_cast<std::size_t>(f)] && xmlcoding::appendPlainValue(escaped, v)) {
                out.append(prefixes[static_cast<std::size_t>(f)]);
                out.append(escaped);
                out.append('"');
            } else {
                appendAttribute(out, fields[static_cast<std::size_t>(f)].name, v);
            }
        }
        out.append("/>\n");
    };
    // Each piece is a run of consecutive record ids starting at `first`.
    for (const auto &piece : table.order().pieces()) {
        for (std::uint32_t k = 0; k < piece.count; ++k)
            row(piece.first + k);
    }
    out.append("</ROWDATA></DATAPACKET>\n");
    out.flush();
}

void XmlDataFile::write(const DataPacket &packet, OutputStream &out)
{
    write(RecordTable(packet.copy()), out);
}

} // namespace engine
