#include "platform/report/ReportFile.h"

#include "platform/report/ReportDocument.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <array>
#include <cmath>

namespace platform {

namespace {

constexpr char kSignature[8] = {'A', 'B', 'N', 'X', 'R', 'P', 'T', '\x1a'};

quint32 crc32(const QByteArray &data)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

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
    checked(p.bottomMargin, 0, p.length - p.topMargin, "the bottom margin");
    checked(p.leftMargin, 0, p.width, "the left margin");
    checked(p.rightMargin, 0, p.width - p.leftMargin, "the right margin");
    checked(p.columnSpace, 0, p.width, "the space between columns");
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
    const qint64 left = in.device()->bytesAvailable();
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
    const quint64 bands = readCount(in, 8);
    for (quint64 b = 0; b < bands; ++b) {
        BandLayout band;
        quint8 kind = 0;
        in >> kind >> band.height >> band.color >> band.frame.top >> band.frame.bottom
            >> band.frame.left >> band.frame.right >> band.frame.color >> band.frame.widthPoints;
        if (kind > quint8(BandKind::PageFooter))
            damaged();
        band.kind = BandKind(kind);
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
    if (in.status() != QDataStream::Ok)
        damaged();
    checkLayout(*layout);
    return layout;
}

QByteArray body(const ReportDocument &document)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    writeLayout(out, document.layout());
    out << quint32(document.pageStarts().size());
    for (const quint32 start : document.pageStarts())
        out << start;
    out << quint32(document.printedBands().size());
    for (const ReportDocument::PrintedBand &band : document.printedBands())
        out << band.chunk << band.offset << double(band.top) << band.band;
    out << quint32(document.chunks().size());
    for (const ReportDocument::Chunk &chunk : document.chunks()) {
        out << quint64(chunk.size());
        std::vector<char16_t> littleEndian(chunk.size());
        qToLittleEndian<quint16>(chunk.data(), qsizetype(chunk.size()), littleEndian.data());
        out.writeRawData(reinterpret_cast<const char *>(littleEndian.data()),
                         qsizetype(littleEndian.size() * sizeof(char16_t)));
    }
    return data;
}

std::shared_ptr<ReportDocument> parse(const QByteArray &data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_4);
    auto layout = readLayout(in);

    std::vector<quint32> pageStarts(readCount(in, 4));
    for (quint32 &start : pageStarts)
        in >> start;
    std::vector<ReportDocument::PrintedBand> bands(readCount(in, 18));
    for (ReportDocument::PrintedBand &band : bands) {
        double top = 0;
        in >> band.chunk >> band.offset >> top >> band.band;
        band.top = float(checked(top, -kMaxLength, kMaxLength, "a band's place on its page"));
    }
    std::vector<ReportDocument::Chunk> chunks(readCount(in, 8));
    for (ReportDocument::Chunk &chunk : chunks) {
        chunk.resize(readCount(in, 2, true));
        const auto bytes = qsizetype(chunk.size() * sizeof(char16_t));
        if (in.readRawData(reinterpret_cast<char *>(chunk.data()), bytes) != bytes)
            damaged();
        qFromLittleEndian<quint16>(chunk.data(), qsizetype(chunk.size()), chunk.data());
    }
    if (in.status() != QDataStream::Ok || !in.atEnd())
        damaged();

    auto document = std::make_shared<ReportDocument>(std::move(layout));
    document->assign(std::move(bands), std::move(chunks), std::move(pageStarts));
    if (!document->isConsistent())
        damaged();
    return document;
}

} // namespace

void ReportFile::save(const ReportDocument &document, const QString &fileName)
{
    const QByteArray data = body(document);
    QByteArray head(kSignature, sizeof kSignature);
    QDataStream out(&head, QIODevice::Append);
    out << kVersion << quint64(data.size());
    QByteArray tail;
    QDataStream(&tail, QIODevice::WriteOnly) << crc32(data);

    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size()
        || file.write(data) != data.size() || file.write(tail) != tail.size() || !file.commit())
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
    if (length != quint64(all.size() - headSize - 4))
        damaged();
    const QByteArray data = all.mid(headSize, qsizetype(length));
    QDataStream tail(all.right(4));
    quint32 checksum = 0;
    tail >> checksum;
    if (checksum != crc32(data))
        damaged();
    return parse(data);
}

} // namespace platform
