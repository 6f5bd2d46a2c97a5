/*
 * Paints the grid's two headers. The title header takes the whole look of a section from the
 * model's header data for that column: background, font, text colour, alignment and text. It then
 * draws a grey edge on the right and bottom. The indicator header asks the data set for its
 * current row and state, and draws an arrow, an I-beam or a star beside that row. It maps each
 * section to a data set row through the grid's model when that model is a DataSetModel.
 */
#include "platform/grid/GridHeaders.h"

#include "engine/DataSet.h"
#include "platform/grid/DataSetModel.h"

#include <QPainter>
#include <QPainterPath>

namespace platform::grid {

TitleHeader::TitleHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
}

void TitleHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid() || !model())
        return;
    const auto value = [&](int role) { return model()->headerData(logicalIndex, Qt::Horizontal, role); };
    painter->save();
    painter->fillRect(rect, value(Qt::BackgroundRole).value<QBrush>());
    // A raised edge, as the title cells of a data grid have.
    painter->setPen(QColor(128, 128, 128));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setFont(value(Qt::FontRole).value<QFont>());
    painter->setPen(value(Qt::ForegroundRole).value<QBrush>().color());
    const auto align = Qt::Alignment(value(Qt::TextAlignmentRole).toInt());
    // The clip leaves out the last pixel column and row, where the edge lines lie, so long titles
    // cannot paint over them.
    painter->setClipRect(rect.adjusted(0, 0, -1, -1));
    // The text is inset by 2 pixels at each side; for example, a 100-pixel section leaves 96
    // pixels for the title.
    painter->drawText(rect.adjusted(2, 0, -2, 0), int(align), value(Qt::DisplayRole).toString());
    painter->restore();
}

IndicatorHeader::IndicatorHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    // Sections are fixed, so rows cannot be resized from the indicator.
    setSectionResizeMode(QHeaderView::Fixed);
}

QSize IndicatorHeader::sizeHint() const
{
    // Only the width is set (11 pixels); the height stays what QHeaderView reckons.
    return {Width, QHeaderView::sizeHint().height()};
}

IndicatorHeader::Mark IndicatorHeader::mark(int row) const
{
    // Only the data set's current row gets a mark; with no data set, or with a negative row, every
    // section is blank.
    if (!m_dataSet || row < 0 || row != m_dataSet->currentRow())
        return Mark::None;
    switch (m_dataSet->state()) {
    case engine::DataSetState::Edit: return Mark::Edit;
    case engine::DataSetState::Insert: return Mark::Insert;
    // Any state other than Edit and Insert shows the arrow.
    default: return Mark::Browse;
    }
}

void IndicatorHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    painter->save();
    painter->fillRect(rect, palette().button());
    painter->setPen(palette().dark().color());
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::black);
    painter->setBrush(Qt::black);
    const QPointF c = QRectF(rect).center();
    const auto *rows = qobject_cast<const DataSetModel *>(model());
    // Sections count rows of the grid's model, and dataSetRow turns one into a data set row;
    // without a DataSetModel, the section number is used as the row.
    switch (mark(rows ? rows->dataSetRow(logicalIndex) : logicalIndex)) {
    case Mark::None:
        break;
    case Mark::Edit:
        // An I-beam 8 pixels tall, centred on the section, with 4-pixel bars at its top and
        // bottom.
        painter->drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 4));
        painter->drawLine(QPointF(c.x() - 2, c.y() - 4), QPointF(c.x() + 2, c.y() - 4));
        painter->drawLine(QPointF(c.x() - 2, c.y() + 4), QPointF(c.x() + 2, c.y() + 4));
        break;
    case Mark::Insert: {
        QFont f = painter->font();
        f.setPixelSize(12);
        f.setBold(true);
        painter->setFont(f);
        painter->drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
        break;
    }
    case Mark::Browse: {
        QPainterPath arrow;
        // A filled triangle 4.5 pixels wide and 8 tall, pointing right from about the centre.
        arrow.moveTo(c.x() - 2, c.y() - 4);
        arrow.lineTo(c.x() + 2.5, c.y());
        arrow.lineTo(c.x() - 2, c.y() + 4);
        arrow.closeSubpath();
        painter->drawPath(arrow);
        break;
    }
    }
    painter->restore();
}

} // namespace platform::grid
