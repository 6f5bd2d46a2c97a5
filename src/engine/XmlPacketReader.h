#pragma once

// Reads the XML form in one pass over the file, with a strict scanner of its
// own: the document must be well-formed (every reference defined, every
// byte UTF-8, tags matched), else reading fails saying what and where.
// METADATA is taken apart into the field descriptions and parameters; each
// ROW goes straight into the record store through buffers that are reused
// from row to row. Nothing already read is scanned again, and only what one
// item needs is kept of the file's text, so time is linear in the file's
// size and memory is the records plus a bounded buffer.

#include "engine/DataPacket.h"
#include "engine/LargeAllocator.h"
#include "engine/XmlSource.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class InputFile;

class XmlPacketReader {
public:
    XmlPacketReader(InputFile &file, XmlSource::Encoding encoding) : src_(file, encoding) {}

    // Throws DataSetError naming what is wrong and where.
    DataPacket run();

private:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // The parts of METADATA that are kept.
    struct Element {
        std::string name;
        std::uint64_t offset = 0;
        Attributes attributes;
        std::vector<Element> children;
    };

    // ---- input ----------------------------------------------------------
    // Reads more, keeping the buffer from pos_ on; false at the end.
    bool fill();
    // Whether at least `n` bytes follow pos_ (reading more as needed).
    bool ensure(std::size_t n);
    // The byte at pos_, or -1 at the end of the file.
    int peek()
    {
        return pos_ < src_.size() ? static_cast<unsigned char>(src_.data()[pos_]) : peekMore();
    }
    int peekMore();
    bool lookingAt(std::string_view text);
    std::uint64_t offset() const noexcept { return src_.offsetOf(pos_); }
    [[noreturn]] void fail(const std::string &what) { src_.fail(what, offset()); }
    [[noreturn]] void failAt(const std::string &what, std::uint64_t at) { src_.fail(what, at); }

    // ---- lexical items --------------------------------------------------
    bool skipSpace();
    // White space, comments and processing instructions.
    void skipMisc();
    // The name at pos_; valid until more is read.
    std::string_view name();
    void expect(char c, const char *what);
    // A quoted attribute value at pos_, references replaced, white space
    // normalised as XML does.
    void attributeValue(std::string &out);
    void reserveLongValue(std::string &value, std::size_t adding);
    // A reference at pos_ ('&'), appended to `out`.
    void reference(std::string &out);
    void seek(char c, const char *endsInside, std::uint64_t start);
    void comment();
    void processingInstruction(bool declarationAllowed);
    void cdata();

    // ---- structure ------------------------------------------------------
    void prolog();
    void body();
    void epilog();
    // The attributes of a tag up to its end; true for an empty-element tag.
    bool attributes(Attributes *into);
    // An element whose name has been read; its parts kept in `into` when
    // not null.
    void element(Element *into, const std::string &name, int depth);
    void endTag(std::string_view name);
    void metadata(const Element &meta);
    FieldDef field(const Element &f);
    void rows();
    void row();
    // The field whose ROW attribute name stands at pos_ (read past it), in
    // the usual order of fields; -1 when it is none of those.
    int expectedField();
    // The field a ROW attribute of this name holds, or -1; `encoded` tells
    // whether its value carries escapes.
    int fieldOf(std::string_view name, bool &encoded);

    XmlSource src_;
    std::size_t pos_ = 0;
    DataPacket packet_;
    // Per field: the ROW attribute name of a plain value, the value of the
    // current row, and whether the row gave it.
    std::vector<std::string> rowNames_;
    std::vector<std::string> values_;
    std::vector<char> given_;
    std::size_t hint_ = 0;
    std::vector<std::string> ignored_; // names of the current row's other attributes
    std::string scratch_;
    Attributes names_; // attributes of a tag whose values are not kept
    // Rows read, where the first began, and the bytes their records take;
    // after a sample of rows, room for the rest is reserved from the file's
    // size and its pages made ready ahead of the reading.
    void rowRead();
    std::size_t rowCount_ = 0;
    std::uint64_t rowsStart_ = 0;
    std::uint64_t recordBytes_ = 0;
    std::uint64_t fileEnd_ = 0;
    std::unique_ptr<largememory::Prefaulter> prefaulter_; // before packet_ goes
};

} // namespace engine
