/*
 * Writes a report document to a file and reads it back. save() asks body() for the layout, the
 * page starts, the printed bands and a pool of chunks into which every text, record texts
 * included, is copied with a length prefix. It then frames them with the signature, version, body
 * length and a CRC-32 chained over the parts. load() checks that frame and the checksum before
 * parse() reads the body with the same QDataStream version, refusing counts the remaining bytes
 * can't hold and out-of-range lengths, and leaves the indexes to ReportDocument::isConsistent().
 * Every fault it detects throws ReportFileError.
 */
#include "platform/report/ReportFile.h"

#include "platform/report/ReportDocument.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <QStringList>

#include <zlib.h>

#include <cmath>
#include <utility>
#include <vector>

namespace platform {

namespace {

// load() requires the file's first eight bytes to equal these exactly.
constexpr char kSignature[8] = {'A', 'B', 'N', 'X', 'R', 'P', 'T', '\x1a'};

// The CRC-32 of `data` continued from `crc` (0 to begin).
quint32 crc32(const QByteArray &data, quint32 crc = 0)
{
    // zlib's CRC-32, the project's one implementation of it.
    return quint32(::crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

// One message for every structural fault; checked() names what was out of range instead.
[[noreturn]] void damaged()
{
    throw ReportFileError("The report file is damaged.");
}

// The largest length a report file may give, in tenths of a millimetre: ten
// metres, well beyond any sheet or roll a printer takes.
constexpr double kMaxLength = 100000;

// Refuses a number that is not finite or lies outside [low, high], naming
// what it measures.
double checked(double value, double low, double high, const char *what)
{
    // Without the isfinite test a NaN would pass, since both comparisons are false for it.
    if (!std::isfinite(value) || value < low || value > high)
        throw ReportFileError(std::string("The report file is damaged: ") + what + " is out of range.");
    return value;
}

void checkLength(double value, const char *what)
{
    checked(value, -kMaxLength, kMaxLength, what);
}

void checkLayout(const ReportLayout &layout)
{
    const PageSetup &p = layout.page;
    checked(p.length, 10, kMaxLength, "the page length");
    checked(p.width, 10, kMaxLength, "the page width");
    checked(p.topMargin, 0, p.length, "the top margin");
    // Bounds build on fields already checked: with length 2970 and top margin 100 the bottom
    // margin may be at most 2870, so the two margins never overlap.
    checked(p.bottomMargin, 0, p.length - p.topMargin, "the bottom margin");
    checked(p.leftMargin, 0, p.width, "the left margin");
    checked(p.rightMargin, 0, p.width - p.leftMargin, "the right margin");
    checked(p.columnSpace, 0, p.width, "the space between columns");
    // columns is an int, widened to double for the range check.
    checked(p.columns, 1, 100, "the number of columns");
    for (const BandLayout &band : layout.bands) {
        checked(band.height, 0, p.length, "a band's height");
        checked(band.frame.widthPoints, 0, 1000, "a band's frame width");
        for (const ElementLayout &e : band.elements) {
            checkLength(e.left, "an element's left edge");
            checkLength(e.top, "an element's top edge");
            checked(e.width, 0, kMaxLength, "an element's width");
            checked(e.height, 0, kMaxLength, "an element's height");
            checked(e.font.pointSize, 0.1, 1000, "a font's size");
        }
    }
}

void writeFont(QDataStream &out, const ReportFont &font)
{
    out << font.family << font.pointSize << font.bold << font.italic << font.underline
        << font.color;
}

void readFont(QDataStream &in, ReportFont &font)
{
    in >> font.family >> font.pointSize >> font.bold >> font.italic >> font.underline
        >> font.color;
}

void writeLayout(QDataStream &out, const ReportLayout &layout)
{
    const PageSetup &p = layout.page;
    // The field order here must match readLayout() exactly; the columns go as qint32 so their
    // width on disk doesn't depend on int.
    out << p.length << p.width << p.topMargin << p.bottomMargin << p.leftMargin << p.rightMargin
        << p.columnSpace << qint32(p.columns) << p.landscape;
    out << quint32(layout.bands.size());
    for (const BandLayout &band : layout.bands) {
        out << quint8(band.kind) << band.height << band.color << band.frame.top
            << band.frame.bottom << band.frame.left << band.frame.right << band.frame.color
            << band.frame.widthPoints << quint32(band.elements.size());
        for (const ElementLayout &e : band.elements) {
            out << e.left << e.top << e.width << e.height;
            writeFont(out, e.font);
            // The alignment is written as its flag bits in a quint32.
            out << quint32(e.alignment) << e.autoSize << e.wordWrap << e.background
                << e.transparent;
        }
    }
}

// Reads a count of items of at least `itemSize` bytes each, refusing counts
// the rest of the data can't hold.
quint64 readCount(QDataStream &in, quint64 itemSize, bool wide = false)
{
    quint64 count = 0;
    if (wide) {
        in >> count;
    } else {
        quint32 narrow = 0;
        in >> narrow;
        count = narrow;
    }
    // parse() streams from a QByteArray, so this is the unread rest of the body.
    const qint64 left = in.device()->bytesAvailable();
    // Dividing avoids overflow: with 100 bytes left and 18-byte items at most 5 are accepted, so a
    // damaged count can't make a vector allocate far more than the data holds. A failed read of
    // the count itself is caught by the status test.
    if (in.status() != QDataStream::Ok || left < 0 || count > quint64(left) / itemSize)
        damaged();
    return count;
}

std::shared_ptr<ReportLayout> readLayout(QDataStream &in)
{
    auto layout = std::make_shared<ReportLayout>();
    PageSetup &p = layout->page;
    qint32 columns = 1;
    in >> p.length >> p.width >> p.topMargin >> p.bottomMargin >> p.leftMargin >> p.rightMargin
        >> p.columnSpace >> columns >> p.landscape;
    p.columns = columns;
    // A band layout holds at least its 8-byte height.
    const quint64 bands = readCount(in, 8);
    for (quint64 b = 0; b < bands; ++b) {
        BandLayout band;
        quint8 kind = 0;
        in >> kind >> band.height >> band.color >> band.frame.top >> band.frame.bottom
            >> band.frame.left >> band.frame.right >> band.frame.color >> band.frame.widthPoints;
        // BandKind runs from 0 to 2; a larger byte would give an enum value with no name.
        if (kind > quint8(BandKind::PageFooter))
            damaged();
        band.kind = BandKind(kind);
        // An element holds at least its four 8-byte doubles, 32 bytes.
        const quint64 elements = readCount(in, 32);
        for (quint64 i = 0; i < elements; ++i) {
            ElementLayout e;
            quint32 alignment = 0;
            in >> e.left >> e.top >> e.width >> e.height;
            readFont(in, e.font);
            in >> alignment >> e.autoSize >> e.wordWrap >> e.background >> e.transparent;
            e.alignment = Qt::Alignment(alignment);
            band.elements.push_back(std::move(e));
        }
        layout->bands.push_back(std::move(band));
    }
    // Failed reads only set the status, so it is tested before the values are checked and used.
    if (in.status() != QDataStream::Ok)
        damaged();
    checkLayout(*layout);
    return layout;
}

// The pool's chunks as the file holds them: each its length in characters
// and its characters, little-endian.
class ChunkWriter {
public:
    explicit ChunkWriter(QDataStream &out) : m_out(out) { m_chunk.reserve(ReportDocument::kChunkSize); }

    // Where the next band's texts, `units` characters with their lengths,
    // begin (chunk, offset); a band's texts stay in one chunk.
    std::pair<quint32, quint32> place(std::size_t units)
    {
        // A chunk is closed only if it already holds texts; a band needing more than kChunkSize
        // units goes into an empty chunk and overfills it, so the band still lies in one chunk.
        if (!m_chunk.empty() && m_chunk.size() + units > ReportDocument::kChunkSize)
            flush();
        return {m_count, quint32(m_chunk.size())};
    }
    void add(const QString &text)
    {
        const auto length = std::size_t(text.size());
        // Lengths below 0xFFFF take one unit; others take the marker 0xFFFF and then the high and
        // low halves, so 70000 becomes 0xFFFF, 1, 4464. A length of exactly 0xFFFF takes the long
        // form, so the marker is never read as a length.
        if (length < 0xFFFF) {
            m_chunk.push_back(char16_t(length));
        } else {
            m_chunk.push_back(char16_t(0xFFFF));
            m_chunk.push_back(char16_t(length >> 16));
            m_chunk.push_back(char16_t(length & 0xFFFF));
        }
        const auto *chars = reinterpret_cast<const char16_t *>(text.utf16());
        m_chunk.insert(m_chunk.end(), chars, chars + length);
    }
    // Writes the last chunk; returns how many there are.
    quint32 finish()
    {
        // Bands placed before any flush name chunk 0, so a chunk is written even when empty and an
        // empty document still has one.
        if (!m_chunk.empty() || m_count == 0)
            flush();
        return m_count;
    }

private:
    void flush()
    {
        // A quint64 count, which parse() reads as a wide count of 2-byte characters.
        m_out << quint64(m_chunk.size());
        // The conversion is done in place, which is a no-op on little-endian hosts; the buffer is
        // cleared right after, so nothing reads the swapped values.
        qToLittleEndian<quint16>(m_chunk.data(), qsizetype(m_chunk.size()), m_chunk.data());
        m_out.writeRawData(reinterpret_cast<const char *>(m_chunk.data()),
                           qsizetype(m_chunk.size() * sizeof(char16_t)));
        m_chunk.clear();
        ++m_count;
    }

    QDataStream &m_out;
    std::vector<char16_t> m_chunk;
    quint32 m_count = 0;
};

// The document with every text written out, record texts too, so that the
// file stands on its own: the body in parts, to be written one after another.
std::vector<QByteArray> body(const ReportDocument &document)
{
    QByteArray bands, chunks;
    QDataStream bandsOut(&bands, QIODevice::WriteOnly);
    QDataStream chunksOut(&chunks, QIODevice::WriteOnly);
    // parse() must set the same version, since QDataStream's encoding of some types, such as
    // QColor, can differ between versions.
    bandsOut.setVersion(QDataStream::Qt_6_4);
    chunksOut.setVersion(QDataStream::Qt_6_4);
    ChunkWriter writer(chunksOut);
    std::vector<quint32> pageStarts{0};
    QStringList texts;
    for (int page = 0; page < document.pageCount(); ++page) {
        const int count = document.bandCount(page);
        for (int b = 0; b < count; ++b) {
            const ReportDocument::PrintedBand band = document.band(page, b);
            // Texts are taken for every element of the band's layout, so a record band's texts
            // come from the provider here and are stored like page texts.
            const auto elements = int(document.layout().bands[band.band].elements.size());
            texts.clear();
            std::size_t units = 0;
            for (int e = 0; e < elements; ++e) {
                texts.append(document.text(band, e));
                // Counts what add() will write, the characters plus a 1- or 3-unit length, so
                // place() sees the band's full size.
                units += std::size_t(texts.back().size()) + (texts.back().size() < 0xFFFF ? 1 : 3);
            }
            const auto [chunk, offset] = writer.place(units);
            for (const QString &text : std::as_const(texts))
                writer.add(text);
            // chunk, offset, double top and 16-bit band number make 18 bytes, the item size
            // parse() gives readCount().
            bandsOut << chunk << offset << double(band.top) << band.band;
        }
        // Page starts are running band totals: pages of 3 and 2 bands give 0, 3, 5.
        pageStarts.push_back(pageStarts.back() + quint32(count));
    }
    const quint32 chunkCount = writer.finish();

    QByteArray head;
    {
        QDataStream out(&head, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        writeLayout(out, document.layout());
        out << quint32(pageStarts.size());
        for (const quint32 start : pageStarts)
            out << start;
        // The last start is the total of bands, written again as the count parse() reads just
        // before the bands.
        out << pageStarts.back();
    }
    QByteArray count;
    QDataStream(&count, QIODevice::WriteOnly) << chunkCount;
    // The body is read in this order: layout, page starts, band count and bands, chunk count and
    // chunks.
    return {head, bands, count, chunks};
}

std::shared_ptr<ReportDocument> parse(const QByteArray &data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_4);
    auto layout = readLayout(in);

    std::vector<quint32> pageStarts(readCount(in, 4));
    for (quint32 &start : pageStarts)
        in >> start;
    // Each band on disk takes at least 18 bytes.
    std::vector<ReportDocument::PrintedBand> bands(readCount(in, 18));
    for (ReportDocument::PrintedBand &band : bands) {
        double top = 0;
        in >> band.chunk >> band.offset >> top >> band.band;
        // Range-checked as a double, then stored as the float PrintedBand holds.
        band.top = float(checked(top, -kMaxLength, kMaxLength, "a band's place on its page"));
    }
    // Each chunk holds at least its 8-byte length.
    std::vector<ReportDocument::Chunk> chunks(readCount(in, 8));
    for (ReportDocument::Chunk &chunk : chunks) {
        chunk.resize(readCount(in, 2, true));
        const auto bytes = qsizetype(chunk.size() * sizeof(char16_t));
        // readRawData ignores the stream's byte order, hence the little-endian conversion after
        // it.
        if (in.readRawData(reinterpret_cast<char *>(chunk.data()), bytes) != bytes)
            damaged();
        qFromLittleEndian<quint16>(chunk.data(), qsizetype(chunk.size()), chunk.data());
    }
    // Trailing bytes are refused as well as missing ones.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        damaged();

    auto document = std::make_shared<ReportDocument>(std::move(layout));
    document->assign(std::move(bands), std::move(chunks), std::move(pageStarts));
    // Chunk, offset, band and page-start indexes are checked only here, against the assigned
    // parts.
    if (!document->isConsistent())
        damaged();
    return document;
}

} // namespace

void ReportFile::save(const ReportDocument &document, const QString &fileName)
{
    const std::vector<QByteArray> parts = body(document);
    quint64 length = 0;
    // Chaining crc32 over the parts in order gives the CRC of their concatenation, which load()
    // computes over the body in one piece.
    quint32 crc = 0;
    for (const QByteArray &part : parts) {
        length += quint64(part.size());
        crc = crc32(part, crc);
    }
    QByteArray head(kSignature, sizeof kSignature);
    // Append puts the version and 64-bit length after the signature, in QDataStream's default
    // big-endian order that load() reads.
    QDataStream out(&head, QIODevice::Append);
    out << kVersion << length;
    QByteArray tail;
    QDataStream(&tail, QIODevice::WriteOnly) << crc;

    // QSaveFile replaces fileName only on a successful commit(), so a failed save leaves any
    // existing file as it was.
    QSaveFile file(fileName);
    // written short-circuits, so no part is written after a failed write.
    bool written = file.open(QIODevice::WriteOnly) && file.write(head) == head.size();
    for (const QByteArray &part : parts)
        written = written && file.write(part) == part.size();
    if (!written || file.write(tail) != tail.size() || !file.commit())
        throw ReportFileError(QStringLiteral("Cannot write file %1: %2")
                                  .arg(fileName, file.errorString())
                                  .toStdString());
}

std::shared_ptr<ReportDocument> ReportFile::load(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportFileError(QStringLiteral("Cannot open file %1: %2")
                                  .arg(fileName, file.errorString())
                                  .toStdString());
    const QByteArray all = file.readAll();
    // Signature 8, version 4 and length 8: 20 bytes before the body.
    constexpr qsizetype headSize = sizeof kSignature + 4 + 8;
    if (all.size() < headSize || !all.startsWith(QByteArray(kSignature, sizeof kSignature)))
        throw ReportFileError("The file is not a report file.");

    QDataStream head(all.mid(sizeof kSignature, 12));
    quint32 version = 0;
    quint64 length = 0;
    head >> version >> length;
    if (version != kVersion)
        throw ReportFileError(
            QStringLiteral("The report file has version %1, which this program can't read.")
                .arg(version)
                .toStdString());
    // The body must fill the file exactly between the head and the 4-byte CRC.
    if (length != quint64(all.size() - headSize - 4))
        damaged();
    const QByteArray data = all.mid(headSize, qsizetype(length));
    QDataStream tail(all.right(4));
    quint32 checksum = 0;
    tail >> checksum;
    // The checksum is tested before parse() reads anything, so damaged bytes are caught as a whole
    // before any field is interpreted.
    if (checksum != crc32(data))
        damaged();
    return parse(data);
}

} // namespace platform
