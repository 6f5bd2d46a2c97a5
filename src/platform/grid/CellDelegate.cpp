#include "platform/grid/CellDelegate.h"

#include "platform/core/ExceptionGuard.h"
#include "platform/grid/DBGrid.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace platform::grid {

CellDelegate::CellDelegate(DBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const bool colLines = m_grid->hasOption(dgColLines);
    const bool rowLines = m_grid->hasOption(dgRowLines);
    if (!colLines && !rowLines)
        return;
    // The lines take the last pixel column and row of the cell.
    painter->save();
    painter->setPen(m_grid->gridLineColor());
    const QRect r = option.rect;
    if (colLines)
        painter->drawLine(r.topRight(), r.bottomRight());
    if (rowLines)
        painter->drawLine(r.bottomLeft(), r.bottomRight());
    painter->restore();
}

QWidget *CellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setFont(index.data(Qt::FontRole).value<QFont>());
    editor->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()));
    QPalette p = editor->palette();
    p.setBrush(QPalette::Base, index.data(Qt::BackgroundRole).value<QBrush>());
    p.setBrush(QPalette::Text, index.data(Qt::ForegroundRole).value<QBrush>());
    editor->setPalette(p);
    // No more characters than the field holds.
    const int width = m_grid->fieldWidth(index.column());
    if (width > 0)
        editor->setMaxLength(width);
    connect(editor, &QLineEdit::textEdited, m_grid, &DBGrid::cellTextEdited);
    return editor;
}

void CellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    // What the user typed is never overwritten by a repaint of the record.
    if (!line || line->isModified())
        return;
    line->setText(index.data(Qt::EditRole).toString());
}

void CellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !line->isModified())
        return;
    guarded([&] { model->setData(index, line->text(), Qt::EditRole); });
    line->setModified(false);
}

bool CellDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *line = qobject_cast<QLineEdit *>(object);
    if (line && event->type() == QEvent::KeyPress && m_grid->editorKeyPress(line, static_cast<QKeyEvent *>(event)))
        return true;
    // Losing the focus takes the typed text into the record (setModelData)
    // and closes the editor, as the base class does.
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace platform::grid
