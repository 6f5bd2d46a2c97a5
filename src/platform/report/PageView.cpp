/*
 * A widget that sizes itself to the current page at m_pixelsPerMm, plus a kMargin border, and
 * paints a shadowed white sheet on a dark background. PageRenderer draws the page's content.
 * Changing the document or the scale resizes the widget, while changing the page only repaints it.
 */
#include "platform/report/PageView.h"

#include "platform/report/PageRenderer.h"
#include "platform/report/ReportDocument.h"

#include <QPainter>

#include <cmath>

namespace platform {

PageView::PageView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PageView"));
    setAutoFillBackground(false);
    updateSize();
}

void PageView::setDocument(std::shared_ptr<const ReportDocument> document)
{
    m_document = std::move(document);
    updateSize();
    update();
}

void PageView::setPage(int page)
{
    m_page = page;
    update();
}

void PageView::setPixelsPerMm(double pixelsPerMm)
{
    m_pixelsPerMm = pixelsPerMm;
    updateSize();
    update();
}

QSizeF PageView::pageSizeMm() const
{
    // Without a document the sheet is A4 size; layout dimensions are in tenths of a millimetre,
    // hence the division by 10.
    if (!m_document)
        return {210, 297};
    const PageSetup &page = m_document->layout().page;
    return {page.width / 10.0, page.length / 10.0};
}

QSize PageView::sizeHint() const
{
    const QSizeF mm = pageSizeMm();
    // Rounded up so the sheet fits inside the widget; e.g. 210 mm at 96/25.4 px/mm is 793.7,
    // giving 794 + 20 = 814.
    return {int(std::ceil(mm.width() * m_pixelsPerMm)) + 2 * kMargin,
            int(std::ceil(mm.height() * m_pixelsPerMm)) + 2 * kMargin};
}

void PageView::updateSize()
{
    resize(sizeHint());
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const QSizeF mm = pageSizeMm();
    const QRectF sheet(kMargin, kMargin, mm.width() * m_pixelsPerMm, mm.height() * m_pixelsPerMm);
    painter.fillRect(sheet.translated(3, 3), Qt::black);
    painter.fillRect(sheet, Qt::white);
    // A page outside the document leaves the sheet blank; the translation puts the sheet's corner
    // at the renderer's origin.
    if (m_document && m_page >= 0 && m_page < m_document->pageCount()) {
        painter.translate(sheet.topLeft());
        PageRenderer::render(painter, *m_document, m_page, m_pixelsPerMm);
    }
}

} // namespace platform
