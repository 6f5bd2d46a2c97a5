/*
 * Builds report elements, storing the constructor's content in the one field its kind uses, and
 * keeps an auto-size label's width following its caption.
 */
#include "platform/report/ReportElement.h"

#include "platform/report/ReportBand.h"
#include "platform/report/ReportTextMetrics.h"

namespace platform {

ReportElement::ReportElement(ReportBand *band, const QString &name, Kind kind,
                             const ElementLayout &layout, const QString &content)
    : QObject(band), m_kind(kind), m_layout(layout)
{
    (kind == Kind::Label ? m_caption : kind == Kind::DataText ? m_dataField : m_text) = content;
    setObjectName(name);
    // A null band leaves the element with no parent and not added to any band.
    if (band)
        band->addElement(this);
}

void ReportElement::setCaption(const QString &caption)
{
    m_caption = caption;
    // Only setCaption resizes an auto-size label; the constructor keeps the layout's width.
    if (m_layout.autoSize)
        m_layout.width = ReportTextMetrics(m_layout.font).width(caption);
}

} // namespace platform
