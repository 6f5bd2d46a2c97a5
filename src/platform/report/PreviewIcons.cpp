/*
 * Paints each toolbar glyph onto a transparent 16 by 16 pixmap with plain QPainter shapes. A few
 * shared helpers draw a lined sheet, a navigation triangle and a printer body. Each PreviewIcon
 * value selects one drawing in previewIcon's switch, built from these helpers plus extra marks.
 * The pen starts black, and the one helper that changes it sets it back to black.
 */
#include "platform/report/PreviewIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace platform {

namespace {

void drawSheet(QPainter &p, const QRectF &r)
{
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QColor(120, 120, 120));
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    p.setPen(Qt::black);
}

void drawTriangle(QPainter &p, double x, bool pointsRight)
{
    // A navy triangle 6 px wide, spanning rows 3 to 13, with x as its left edge.
    const QPolygonF shape = pointsRight
                                ? QPolygonF{QPointF(x, 3), QPointF(x + 6, 8), QPointF(x, 13)}
                                : QPolygonF{QPointF(x + 6, 3), QPointF(x, 8), QPointF(x + 6, 13)};
    p.setBrush(QColor(0, 0, 128));
    p.drawPolygon(shape);
}

void drawPrinter(QPainter &p)
{
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(1.5, 6.5, 13, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4.5, 10.5, 7, 4));
}

} // namespace

QIcon previewIcon(PreviewIcon kind)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(Qt::black);
    switch (kind) {
    case PreviewIcon::WholePage:
        drawSheet(p, QRectF(3.5, 1.5, 9, 13));
        break;
    case PreviewIcon::ActualSize: {
        QFont font = p.font();
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("1:1"));
        break;
    }
    case PreviewIcon::PageWidth:
        drawSheet(p, QRectF(1.5, 3.5, 13, 11));
        p.drawLine(QPointF(1, 1.5), QPointF(15, 1.5));
        break;
    case PreviewIcon::FirstPage:
        // The bar beside the triangle marks the first page; LastPage mirrors it on the right.
        p.fillRect(QRectF(3, 3, 2, 10), QColor(0, 0, 128));
        drawTriangle(p, 6, false);
        break;
    case PreviewIcon::PreviousPage:
        drawTriangle(p, 5, false);
        break;
    case PreviewIcon::NextPage:
        drawTriangle(p, 5, true);
        break;
    case PreviewIcon::LastPage:
        drawTriangle(p, 4, true);
        p.fillRect(QRectF(11, 3, 2, 10), QColor(0, 0, 128));
        break;
    case PreviewIcon::PrinterSetup:
        drawPrinter(p);
        p.setBrush(QColor(0, 128, 0));
        // A green dot over the printer's lower right is what sets printer setup apart from print.
        p.drawEllipse(QRectF(10, 9, 5, 5));
        break;
    case PreviewIcon::Print:
        drawPrinter(p);
        break;
    case PreviewIcon::Save:
        p.setBrush(QColor(0, 0, 128));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        break;
    case PreviewIcon::Load: {
        QPainterPath folder;
        folder.moveTo(1.5, 4.5);
        folder.lineTo(6.5, 4.5);
        folder.lineTo(7.5, 6.5);
        folder.lineTo(14.5, 6.5);
        folder.lineTo(14.5, 13.5);
        folder.lineTo(1.5, 13.5);
        folder.closeSubpath();
        p.setBrush(QColor(230, 200, 80));
        p.drawPath(folder);
        break;
    }
    }
    // The painter is ended before the pixmap is handed to QIcon, so the drawing is complete.
    p.end();
    return QIcon(pixmap);
}

} // namespace platform
