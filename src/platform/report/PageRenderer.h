#pragma once

// Draws the pages of a report document on any paint device (a widget, a
// printer, a PDF file, an image) at true millimetre geometry.

#include "platform/report/ReportDocument.h"

#include <QPointF>
#include <QRectF>
#include <QStringList>

#include <vector>

class QPainter;

namespace platform {

class ReportTextMetrics;

class PageRenderer {
public:
    // How an element prints a text: its box (tenths of a millimetre on the
    // sheet), whether the box is filled, and the lines with their baseline
    // origins.
    struct Placement {
        QRectF box;
        bool filled = false;
        QStringList lines;
        std::vector<QPointF> origins;
    };

    static Placement place(const ElementLayout &element, const QString &text, QPointF bandOrigin,
                           const ReportTextMetrics &metrics);

    // Every element of a page in drawing order, for inspection.
    static std::vector<Placement> placements(const ReportDocument &document, int page);

    // Draws page `page` (0-based) with its top-left corner at the painter's
    // origin, `pixelsPerMm` device pixels to the millimetre.
    static void render(QPainter &painter, const ReportDocument &document, int page,
                       double pixelsPerMm);
};

} // namespace platform
