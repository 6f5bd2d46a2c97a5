#pragma once

// A band of a report: a strip as wide as the space between the margins,
// printed as a whole with its elements (page header, one record, page footer).

#include "platform/report/ReportLayout.h"

#include <QList>
#include <QObject>

namespace platform {

class Report;
class ReportElement;

class ReportBand : public QObject {
    Q_OBJECT

public:
    ReportBand(Report *report, const QString &name, BandKind kind, double height);

    BandKind kind() const { return m_kind; }
    double height() const { return m_height; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color) { m_color = color; }
    const BandFrame &frame() const { return m_frame; }
    void setFrame(const BandFrame &frame) { m_frame = frame; }

    // The elements in drawing order (the order in which they were added).
    const QList<ReportElement *> &elements() const { return m_elements; }
    void addElement(ReportElement *element) { m_elements.append(element); }

    BandLayout layout() const;

private:
    BandKind m_kind;
    double m_height;
    QColor m_color = Qt::white;
    BandFrame m_frame;
    QList<ReportElement *> m_elements;
};

} // namespace platform
