/*
 * Creates a band under its report, which both parents it and lists it, and flattens the band and
 * its elements into a BandLayout value for a run.
 */
#include "platform/report/ReportBand.h"

#include "platform/report/Report.h"
#include "platform/report/ReportElement.h"

namespace platform {

ReportBand::ReportBand(Report *report, const QString &name, BandKind kind, double height)
    : QObject(report), m_kind(kind), m_height(height)
{
    setObjectName(name);
    if (report)
        report->addBand(this);
}

BandLayout ReportBand::layout() const
{
    // The elements keep their drawing order.
    BandLayout band{m_kind, m_height, m_color, m_frame, {}};
    band.elements.reserve(std::size_t(m_elements.size()));
    for (const ReportElement *element : m_elements)
        band.elements.push_back(element->layout());
    return band;
}

} // namespace platform
