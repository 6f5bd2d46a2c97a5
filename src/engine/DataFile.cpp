/*
 * Loading checks the path with stat, opens it, reads its first bytes to pick the binary or the XML
 * reader, and rejects packets with unnamed or repeated fields. Saving picks the form from the
 * name's extension and writes through an AtomicFileWriter, which commits the whole output. When
 * that writer works in place, the output is rendered twice so that the space can be reserved
 * first.
 */
#include "engine/DataFile.h"

#include "engine/AtomicFileWriter.h"
#include "engine/BinaryDataFile.h"
#include "engine/DataSetError.h"
#include "engine/FileOps.h"
#include "engine/InputFile.h"
#include "engine/RecordTable.h"
#include "engine/Text.h"
#include "engine/XmlDataFile.h"

#include <cerrno>
#include <functional>

namespace engine {

namespace {

// True when, after an optional UTF-8 byte order mark and leading blanks, the text opens with '<',
// or when it starts with a UTF-16 byte order mark of either byte order.
bool startsLikeXml(std::string_view head)
{
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    while (!head.empty() && (head[0] == ' ' || head[0] == '\t' || head[0] == '\r' || head[0] == '\n'))
        head.remove_prefix(1);
    return head.starts_with('<') || head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF");
}

// Names are compared pairwise without letter case, so 'Id' after 'ID' is a repeat; an empty name
// or any repeat throws.
void checkFields(const DataPacket &packet, const std::string &fileName)
{
    for (std::size_t i = 0; i < packet.fields.size(); ++i) {
        if (packet.fields[i].name.empty())
            throw DataSetError("Cannot read data file " + fileName + ": a field has no name");
        for (std::size_t j = 0; j < i; ++j) {
            if (text::equalsIgnoreCase(packet.fields[i].name, packet.fields[j].name))
                throw DataSetError("Cannot read data file " + fileName + ": the field '" + packet.fields[i].name +
                                   "' is declared twice");
        }
    }
}

} // namespace

std::optional<DataPacket> DataFile::load(const std::string &fileName, FileOps &ops)
{
    if (fileName.empty())
        return std::nullopt;
    using Kind = FileOps::Status::Kind;
    FileOps::Status st;
    if (ops.stat(fileName.c_str(), st) != 0) {
        // A name that cannot exist (no such file, a part that is not a folder,
        // a name or a part of it too long, a loop of links) is a missing file.
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP)
            return std::nullopt;
        throw DataSetError("Cannot open file " + fileName);
    }
    if (st.kind == Kind::Folder)
        return std::nullopt;
    if (st.kind != Kind::Regular) // a device or a pipe: never wait on one
        throw DataSetError("Cannot open file " + fileName);
    const int fd = ops.open(fileName.c_str(), FileOps::kOpenRead, 0);
    if (fd < 0)
        throw DataSetError("Cannot open file " + fileName);
    // The opened descriptor is checked again, since the name can point at something else by the
    // time it is opened; the descriptor is closed before throwing.
    if (ops.fstat(fd, st) != 0 || st.kind != Kind::Regular) {
        ops.close(fd);
        throw DataSetError("Cannot open file " + fileName);
    }
    InputFile file(fd, fileName, st.size, ops);
    if (file.size() == 0)
        return std::nullopt;

    // Up to 64 bytes decide the form; rewinding lets the chosen reader start at byte zero.
    std::string head;
    file.appendTo(head, 64);
    file.rewind();
    DataPacket packet;
    if (head.starts_with(BinaryDataFile::kMagic))
        packet = BinaryDataFile::read(file);
    else if (startsLikeXml(head))
        packet = XmlDataFile::read(file);
    else
        throw DataSetError("Cannot read data file " + fileName +
                           ": the content is neither the binary form nor the XML form of a data file");
    checkFields(packet, fileName);
    return packet;
}

namespace {

// Writes what `render` puts out, as DataFile::save() tells.
void writeFile(const std::string &fileName, FileOps &ops, const std::function<void()> &detach,
               const std::function<void(OutputStream &)> &render)
{
    AtomicFileWriter out(fileName, ops);
    if (out.inPlace()) {
        // The new size first, so that no old byte is overwritten when the disk has no room.
        ByteCounter counter;
        // render is called twice, first to count bytes and then to write them, so it must put out
        // the same bytes both times.
        render(counter);
        if (detach)
            detach();
        out.reserve(counter.size());
    }
    render(out);
    out.commit();
}

} // namespace

void DataFile::save(const std::string &fileName, const RecordTable &table, FileOps &ops,
                    const std::function<void()> &detach)
{
    const bool xml = savesAsXml(fileName);
    writeFile(fileName, ops, detach, [&](OutputStream &out) {
        if (xml)
            XmlDataFile::write(table, out);
        else
            BinaryDataFile::write(table, out);
    });
}

void DataFile::save(const std::string &fileName, const DataPacket &packet, FileOps &ops,
                    const std::vector<const Positions *> &sorted, const std::function<void()> &detach)
{
    // Known sorted positions are used only by the first binary version, so they pick that writer;
    // an XML name or no positions go through a copied RecordTable instead.
    if (!sorted.empty() && !savesAsXml(fileName)) {
        writeFile(fileName, ops, detach,
                  [&](OutputStream &out) { BinaryDataFile::writeFirstVersion(packet, out, sorted); });
        return;
    }
    save(fileName, RecordTable(packet.copy()), ops, detach);
}

bool DataFile::savesAsXml(const std::string &fileName)
{
    // The extension runs from the last dot of the name's last part (".xml"
    // alone counts as one).
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t dot = fileName.find_last_of('.');
    // For example, 'a.b/data' has its last dot before the last slash, so it has no extension,
    // while 'dir/.XML' counts as XML.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    return text::equalsIgnoreCase(std::string_view(fileName).substr(dot), ".xml");
}

} // namespace engine
