#pragma once

// Reads the XML form in one pass over the file, with a strict scanner of its
// own: the document must be well-formed (every reference defined, every
// byte UTF-8, tags matched), else reading fails saying what and where.
// METADATA is taken apart into the field descriptions and parameters; each
// ROW goes straight into the record store through buffers that are reused
// from row to row. Nothing already read is scanned again, and only what one
// item needs is kept of the file's text, so time is linear in the file's
// size and memory is the records plus a bounded buffer.
//
// A long ROWDATA of UTF-8 text is read a batch of blocks at a time, each
// batch cut at '<' into parts that threads read (and check) at once, each
// from its cut as though a row began there. The parts are then taken in
// order, each only if the one before ended where it began (else it is read
// again from there); so the rows are those read one after another. Any
// fault found on the way has the whole file read again one item after
// another, which tells the same fault at the same place as always.

#include "engine/DataPacket.h"
#include "engine/LargeAllocator.h"
#include "engine/XmlSource.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class InputFile;

class XmlPacketReader {
public:
    // With `threads` other than 1, long runs of rows are read on that many
    // threads (0: as many as the machine has).
    XmlPacketReader(InputFile &file, XmlSource::Encoding encoding, unsigned threads = 0)
        : src_(file, encoding), threads_(threads)
    {
    }

    // Throws DataSetError naming what is wrong and where.
    DataPacket run();

    // Bytes each thread reads of a batch, rows read one after another before
    // and after each stretch read in parallel, and the threads for a reader
    // given none (0: as many as the machine has, up to 8). Tests change them.
    static std::size_t partBytes;
    static std::size_t rowsBetween;
    static unsigned partThreads;

private:
    // The records of a part read by a thread, encoded one after another.
    struct Part {
        std::size_t begin = 0; // where the part was read from
        std::size_t end = 0;   // where the next part begins
        std::size_t stop = 0;  // where the reading stopped
        enum class How { Passed, Unfinished, Closed, Refused } how = How::Passed;
        LargeVector<char> bytes;
        LargeVector<std::uint32_t> sizes;
        std::exception_ptr failure;
    };
    // A reader of one part of the main reader's buffer.
    XmlPacketReader(const XmlPacketReader &main, const char *data, std::size_t size, std::uint64_t offset,
                    bool last, Part &out);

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
    // ROWDATA's items from pos_ on, up to (not into) the first that begins
    // at or past `end` or comes when `limit` rows are read (false), or up to
    // the end tag (true, not read). `top` is where the last item began.
    bool rowItems(std::size_t end, std::size_t limit, std::size_t &top);
    // Reads ROWDATA on threads, a batch at a time, while that pays; true at
    // its end tag (not read).
    bool parallelRows();
    // Reads a part [begin, end) of a view of the buffer into `part`.
    void readPart(Part &part);
    void row();
    // The field whose ROW attribute name stands at pos_ (read past it), in
    // the usual order of fields; -1 when it is none of those.
    int expectedField();
    // The field a ROW attribute of this name holds, or -1; `encoded` tells
    // whether its value carries escapes.
    int fieldOf(std::string_view name, bool &encoded);

    XmlSource src_;
    std::size_t pos_ = 0;
    unsigned threads_ = 1;
    Part *part_ = nullptr; // where the rows go, in a reader of a part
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
