#pragma once

// How the data grid draws a cell (with the column and row lines its options
// ask for) and its cell editor: a line edit limited to the field's width that
// writes its text into the record only when the user changed it, and passes
// the keys that belong to the grid on to the grid.
//
// A cell of one line of text is drawn here, the same pixels the style would
// draw, with one text layout where the style makes two or three, and without
// asking the model for each role of each cell: the look of a column (font,
// colours, alignment) is the same down the column, so it is asked for once
// per column after the model changed. Everything else (the cell with the focus frame, check marks,
// pictures, text with line breaks, right-to-left views, another style than
// Fusion, style sheets that reach the grid) goes through the style.

#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTextOption>

namespace platform {

class DBGrid;

namespace grid {

class CellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit CellDelegate(DBGrid *grid);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;

    // The grid's style, style sheet, palette or font changed: what the
    // drawing relies on is checked again.
    void styleChanged();

    // Off, every cell is drawn by the style: what the own drawing is checked against.
    void setOwnDrawing(bool on) { m_ownDrawing = on; }
    // Cells drawn here and by the style since the counts were reset.
    struct PaintCounts {
        int own = 0;
        int styled = 0;
    };
    PaintCounts paintCounts() const { return m_counts; }
    void resetPaintCounts() { m_counts = {}; }

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // What a column's cells share, as the model's roles give it.
    struct ColumnLook {
        bool known = false;
        bool plain = false;          // no check mark, no picture
        QFont baseFont;              // the view's font the column font was completed from
        QFont font;
        QFontMetrics metrics{QFont()};
        Qt::Alignment alignment;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        QTextOption textOption;
        bool hasForeground = false;
        QColor foreground;
        QBrush background;
    };

    // Draws a cell the way the style would; false (nothing drawn) when the
    // cell is one the style must draw.
    bool paintOwn(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    const ColumnLook &look(const QStyleOptionViewItem &option, const QModelIndex &index) const;
    bool styleDrawnHere(const QStyle *style) const;
    void paintLines(QPainter *painter, const QRect &rect) const;

    DBGrid *m_grid;
    bool m_ownDrawing = true;
    mutable PaintCounts m_counts;
    mutable QList<ColumnLook> m_looks;
    // The style last checked, and what it gives.
    mutable QPointer<QStyle> m_style;
    mutable bool m_styleFits = false;
    mutable int m_textMargin = 0;
};

} // namespace grid
} // namespace platform
