#pragma once

// Hands a finished print file to a CUPS printer queue as one job.

#include <QString>

namespace platform {

struct PrinterSettings;

class CupsQueue {
public:
    // The system's default queue, empty when there is none.
    static QString defaultQueue();
    // Submits the PDF file `fileName` to `queue` as a job named `title`, with
    // the copies, sides and orientation of `settings`, on A4. Returns the
    // job's id; throws std::runtime_error when CUPS refuses the job.
    static int submit(const QString &queue, const QString &fileName, const QString &title,
                      const PrinterSettings &settings);
};

} // namespace platform
