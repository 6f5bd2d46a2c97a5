// Report files: whatever loads draws every page, in the page view and onto
// an image, without failing. The body's length in the header and the
// checksum at the end are set to match the input, so that changed bytes
// reach the body's reading instead of stopping at the checksum.

#include "FuzzSupport.h"

#include "platform/report/PageRenderer.h"
#include "platform/report/PageView.h"
#include "platform/report/ReportDocument.h"
#include "platform/report/ReportFile.h"

#include <QApplication>
#include <QDataStream>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr qsizetype kHeaderSize = 8 + 4 + 8;

quint32 crc32(const char *data, qsizetype size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

void putBe(QByteArray &bytes, qsizetype at, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char((value >> (8 * (size - 1 - i))) & 0xFF);
}

// Lives to the process's end: Qt's own teardown at exit is no part of the test.
QApplication *g_application = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_application = new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    if (input.size() >= kHeaderSize + 4) {
        const qsizetype body = input.size() - kHeaderSize - 4;
        putBe(input, 12, quint64(body), 8);
        putBe(input, input.size() - 4, crc32(input.constData() + kHeaderSize, body), 4);
    }
    fuzz::MemoryFile file(std::string_view(input.constData(), std::size_t(input.size())));

    std::shared_ptr<platform::ReportDocument> document;
    try {
        document = platform::ReportFile::load(QString::fromStdString(file.path()));
    } catch (const platform::ReportFileError &) {
        return 0;
    }

    platform::PageView view;
    view.setDocument(document);
    for (const double pixelsPerMm : {0.1, 3.78, 20.0}) {
        view.setPixelsPerMm(pixelsPerMm);
        (void)view.sizeHint();
    }
    const int pages = std::min(document->pageCount(), 3);
    for (int page = 0; page < pages; ++page) {
        QImage image(210, 297, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            platform::PageRenderer::render(painter, *document, page, 1.0);
        }
        (void)platform::PageRenderer::placements(*document, page);
        view.setPage(page);
        view.setPixelsPerMm(0.5);
        view.render(&image);
    }
    return 0;
}
