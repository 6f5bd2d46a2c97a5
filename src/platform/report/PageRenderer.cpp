/*
 * Turns one page of a report document into drawing. place computes, for one element and its text,
 * the box, fill flag, lines and baseline origins in tenths of a millimetre. forEachElement walks a
 * page's printed bands in order, handing the visitor each band and then each of its elements with
 * its placement. placements collects the element placements, and render paints band backgrounds,
 * element fills, text and band frames, scaled to device pixels. Each call builds its own
 * MetricsCache, so each distinct font is measured once per page.
 */
#include "platform/report/PageRenderer.h"

#include "platform/report/ReportTextMetrics.h"

#include <QPainter>

#include <cmath>
#include <memory>

namespace platform {

namespace {

// Metrics of the few fonts of a layout, made once per page.
class MetricsCache {
public:
    // Searches linearly through the fonts met so far and only creates metrics for a font not yet
    // seen.
    const ReportTextMetrics &get(const ReportFont &font)
    {
        for (const auto &entry : m_entries)
            if (entry.first == font)
                return *entry.second;
        m_entries.emplace_back(font, std::make_unique<ReportTextMetrics>(font));
        return *m_entries.back().second;
    }

private:
    // unique_ptr keeps each ReportTextMetrics at a fixed address, so references returned by get
    // stay valid when emplace_back reallocates the vector.
    std::vector<std::pair<ReportFont, std::unique_ptr<ReportTextMetrics>>> m_entries;
};

// The band's origin is the page's left margin across and the printed band's top down; place adds
// the element's own offsets to it.
QPointF bandOrigin(const ReportDocument &document, const ReportDocument::PrintedBand &band)
{
    return {document.layout().page.leftMargin, double(band.top)};
}

template <class Visit>
void forEachElement(const ReportDocument &document, int page, MetricsCache &cache, Visit visit)
{
    const ReportLayout &layout = document.layout();
    for (int b = 0; b < document.bandCount(page); ++b) {
        const ReportDocument::PrintedBand &printed = document.band(page, b);
        const BandLayout &band = layout.bands[printed.band];
        // The band itself is visited first, with a null element and an empty placement, so a
        // visitor can open a band before its elements arrive.
        visit(band, printed, nullptr, PageRenderer::Placement{});
        for (std::size_t e = 0; e < band.elements.size(); ++e) {
            const ElementLayout &element = band.elements[e];
            const ReportTextMetrics &metrics = cache.get(element.font);
            // The element index e is also the index of its text for this printed band.
            visit(band, printed, &element,
                  PageRenderer::place(element, document.text(printed, int(e)),
                                      bandOrigin(document, printed), metrics));
        }
    }
}

} // namespace

PageRenderer::Placement PageRenderer::place(const ElementLayout &element, const QString &text,
                                            QPointF origin, const ReportTextMetrics &metrics)
{
    Placement placement;
    const double left = origin.x() + element.left;
    const double top = origin.y() + element.top;
    const double lineHeight = metrics.lineHeight();
    // An auto-sized element is at least one line tall even if its layout height is smaller; a
    // fixed element keeps its layout height, which may be zero.
    const double height = std::max(element.height, element.autoSize ? lineHeight : 0.0);

    if (element.autoSize) {
        const double width = metrics.width(text);
        placement.box = QRectF(left, top, width, height);
        // An auto-sized box is as wide as its measured text, so an empty text gives zero width and
        // no fill.
        placement.filled = !element.transparent && width > 0;
        if (!text.isEmpty())
            placement.lines.append(text);
    } else {
        placement.box = QRectF(left, top, element.width, height);
        placement.filled = !element.transparent;
        // Counts the lines that fit completely in the height. The 1e-9 absorbs rounding, so a
        // height of exactly three line heights gives 3 even if the division comes out just under
        // 3. A zero line height gives no lines.
        const int maxLines = lineHeight > 0 ? int(std::floor(height / lineHeight + 1e-9)) : 0;
        // Wrapped text is broken to the box width and line limit; unwrapped text stays one whole
        // line, kept only if a line fits, and render clips any overflow.
        if (element.wordWrap)
            placement.lines = metrics.breakLines(text, element.width, maxLines);
        else if (maxLines > 0 && !text.isEmpty())
            placement.lines.append(text);
    }

    for (int i = 0; i < placement.lines.size(); ++i) {
        const double lineWidth = metrics.width(placement.lines[i]);
        double x = left;
        if (!element.autoSize && lineWidth < element.width) {
            if (element.alignment & Qt::AlignHCenter)
                x = left + (element.width - lineWidth) / 2;
            else if (element.alignment & Qt::AlignRight)
                x = left + element.width - lineWidth;
        }
        // Origins are baselines: the first at top plus ascent, each later one a further lineHeight
        // down.
        placement.origins.emplace_back(x, top + metrics.ascent() + i * lineHeight);
    }
    return placement;
}

std::vector<PageRenderer::Placement> PageRenderer::placements(const ReportDocument &document,
                                                              int page)
{
    std::vector<Placement> result;
    MetricsCache cache;
    forEachElement(document, page, cache,
                   [&](const BandLayout &, const ReportDocument::PrintedBand &,
                       const ElementLayout *element, Placement placement) {
                       // Band visits carry no element and are dropped, so the result holds only
                       // elements, in band order and then element order.
                       if (element)
                           result.push_back(std::move(placement));
                   });
    return result;
}

void PageRenderer::render(QPainter &painter, const ReportDocument &document, int page,
                          double pixelsPerMm)
{
    // k converts the layout's tenths of a millimetre into the painter's units; every rectangle and
    // origin passes through it.
    constexpr double k = ReportTextMetrics::kUnitsPerTenth; // tenths to drawing units
    const ReportLayout &layout = document.layout();
    auto scaled = [&](const QRectF &r) {
        return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // With this scale one drawing unit is a hundredth of a millimetre, since pixelsPerMm / 100
    // device pixels make one unit.
    painter.scale(pixelsPerMm / 100.0, pixelsPerMm / 100.0);
    // The whole sheet, margins included, is painted white before any band.
    painter.fillRect(scaled(QRectF(0, 0, layout.page.width, layout.page.length)), Qt::white);

    const double bandWidth = layout.page.bandWidth();
    const BandLayout *openBand = nullptr;
    QRectF openRect;
    // Draws the frame of the band last opened, so it lands on top of that band's elements. Each
    // edge is a filled strip inside the band rectangle, its width converted from points.
    auto drawFrame = [&] {
        if (!openBand || !openBand->frame.any())
            return;
        const BandFrame &frame = openBand->frame;
        const double w = pointsToTenths(frame.widthPoints);
        const QRectF r = openRect;
        if (frame.top)
            painter.fillRect(scaled(QRectF(r.left(), r.top(), r.width(), w)), frame.color);
        if (frame.bottom)
            painter.fillRect(scaled(QRectF(r.left(), r.bottom() - w, r.width(), w)), frame.color);
        if (frame.left)
            painter.fillRect(scaled(QRectF(r.left(), r.top(), w, r.height())), frame.color);
        if (frame.right)
            painter.fillRect(scaled(QRectF(r.right() - w, r.top(), w, r.height())), frame.color);
    };

    MetricsCache cache;
    forEachElement(document, page, cache,
                   [&](const BandLayout &band, const ReportDocument::PrintedBand &printed,
                       const ElementLayout *element, const Placement &placement) {
                       // A band visit first closes the previous band with its frame, then opens
                       // this one across the full band width from the left margin and fills it
                       // with the band colour.
                       if (!element) {
                           drawFrame();
                           openBand = &band;
                           openRect = QRectF(layout.page.leftMargin, printed.top, bandWidth,
                                             band.height);
                           painter.fillRect(scaled(openRect), band.color);
                           return;
                       }
                       if (placement.filled)
                           painter.fillRect(scaled(placement.box), element->background);
                       if (placement.lines.isEmpty())
                           return;
                       painter.save();
                       // Only fixed-size boxes clip their text, since an auto-sized box is already
                       // as wide as its text.
                       if (!element->autoSize)
                           painter.setClipRect(scaled(placement.box));
                       // The same cache forEachElement measured with, so the text is drawn in the
                       // font it was placed with.
                       painter.setFont(cache.get(element->font).font());
                       painter.setPen(element->font.color);
                       // Origins are in tenths, so they are scaled by k like the rectangles.
                       for (int i = 0; i < placement.lines.size(); ++i)
                           painter.drawText(placement.origins[std::size_t(i)] * k,
                                            placement.lines[i]);
                       painter.restore();
                   });
    // Closes the page's last band, whose frame no later band visit would draw.
    drawFrame();
    // Undoes the scale and render hints, leaving the caller's painter as it was.
    painter.restore();
}

} // namespace platform
