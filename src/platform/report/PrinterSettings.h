#pragma once

#include <QString>

namespace platform {

// The printer a report goes to and how. The settings hold until the program
// ends; they are never saved.
struct PrinterSettings {
    QString printerName;   // empty: the system's default printer
    int copies = 1;
    bool duplex = false;
    int firstPage = 0;     // 0 and 0: all pages
    int lastPage = 0;
    bool landscape = false;
    QString outputBin = QStringLiteral("Auto");
    // When set, the report goes to this PDF file instead of a printer.
    QString outputFileName;

    bool allPages() const { return firstPage == 0 && lastPage == 0; }
    bool includes(int page) const
    {
        return allPages() || (page >= firstPage && (lastPage == 0 || page <= lastPage));
    }
};

} // namespace platform
