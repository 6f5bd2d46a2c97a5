#pragma once

// How the data grid draws a cell (with the column and row lines its options
// ask for) and its cell editor: a line edit limited to the field's width that
// writes its text into the record only when the user changed it, and passes
// the keys that belong to the grid on to the grid.

#include <QStyledItemDelegate>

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

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    DBGrid *m_grid;
};

} // namespace grid
} // namespace platform
