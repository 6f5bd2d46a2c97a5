/*
 * Talks to CUPS through its C API on the default server. defaultQueue reads the destination list
 * and returns the default destination's name. submit builds an option list from the printer
 * settings and prints one file as one job. Both free the lists that CUPS allocates.
 */
#include "platform/report/CupsQueue.h"

#include "platform/report/PrinterSettings.h"

#include <cups/cups.h>

#include <stdexcept>

namespace platform {

QString CupsQueue::defaultQueue()
{
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // With a null name and instance, cupsGetDest gives the default destination, or null when none
    // is set.
    const cups_dest_t *dest = cupsGetDest(nullptr, nullptr, count, dests);
    const QString name = dest ? QString::fromLocal8Bit(dest->name) : QString();
    cupsFreeDests(count, dests);
    return name;
}

int CupsQueue::submit(const QString &queue, const QString &fileName, const QString &title,
                      const PrinterSettings &settings)
{
    cups_option_t *options = nullptr;
    int count = 0;
    count = cupsAddOption("media", "A4", count, &options);
    // A count below one is raised to one; for example, 0 copies prints once.
    const QByteArray copies = QByteArray::number(std::max(1, settings.copies));
    count = cupsAddOption("copies", copies.constData(), count, &options);
    // Duplex binds on the short edge in landscape and on the long edge in portrait.
    const char *sides = !settings.duplex   ? "one-sided"
                        : settings.landscape ? "two-sided-short-edge"
                                             : "two-sided-long-edge";
    count = cupsAddOption("sides", sides, count, &options);
    if (settings.landscape)
        count = cupsAddOption("landscape", "", count, &options);

    // A queue name may carry an instance after a slash; CUPS wants the queue.
    const QByteArray destination = queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, destination.constData(),
                                   fileName.toLocal8Bit().constData(), title.toUtf8().constData(),
                                   count, options);
    // The options are freed before the result is checked, so they are freed on failure too.
    cupsFreeOptions(count, options);
    // A job id of 0 means CUPS refused the job; CUPS's last error text goes into the exception.
    if (job == 0)
        throw std::runtime_error(QStringLiteral("Printing on %1 failed: %2")
                                     .arg(queue, QString::fromUtf8(cupsLastErrorString()))
                                     .toStdString());
    return job;
}

} // namespace platform
