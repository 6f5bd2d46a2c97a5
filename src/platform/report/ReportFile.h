#pragma once

// Report files: the pages of a report document, with the layout they are
// drawn with, so that a loaded file shows and prints the same pages.
//
// Form: an 8-byte signature, a 32-bit version, the 64-bit length of the
// body, the body (a QDataStream of the layout, the page starts, the printed
// bands and the chunks of the text pool), and the body's CRC-32.

#include <QString>

#include <memory>
#include <stdexcept>

namespace platform {

class ReportDocument;

class ReportFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ReportFile {
public:
    static constexpr quint32 kVersion = 1;

    // Throws ReportFileError when the file can't be written.
    static void save(const ReportDocument &document, const QString &fileName);
    // Throws ReportFileError when the file can't be read or is not a sound report file.
    static std::shared_ptr<ReportDocument> load(const QString &fileName);
};

} // namespace platform
