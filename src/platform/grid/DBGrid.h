#pragma once

// The data grid: the rows of a data source's data set, one column per
// GridColumn, an indicator column at the left, and the current row always the
// data set's current record, in both directions.
//
// Its option set decides what the user can do. With dgEditing on and
// dgRowSelect off a cell editor opens on the current cell (typing, Backspace,
// F2, Enter, a click on the current cell) when the data source may start
// editing (automatic editing on) or the record is being edited already; the
// first change puts the record into editing, and Enter, a move, the focus
// leaving or the data set ending the edit (a search, a report's walk) writes
// the text into the record. dgEditing also lets Insert insert
// a record and Down, or Tab past the last cell, on the last record append one.
// Ctrl+Delete deletes in every option set, after a confirmation with
// dgConfirmDelete. Escape drops the typed text, then cancels the record's
// editing or insertion. With dgRowSelect Left and Right move by record.
// dgAlwaysShowEditor and dgCancelOnExit are carried but not acted on: the
// editor opens only when asked for, and a new record left unchanged stays
// when the grid loses the focus.
//
// The model the view sees holds only the rows on screen (DataSetModel's
// window), so nothing the grid keeps grows with the record count. The grid
// drives the vertical scroll bar itself over the data set's rows: its value
// is the first row shown whole, its range 0..rows - visibleRowCount(), its
// page visibleRowCount(); at the end of the rows the last row aligns with the
// bottom edge. Model indices (currentIndex(), indexAt(), visualRect()) are
// the window's; rowAt(), topRow(), rowViewportPosition() and the indicator's
// marks speak in data set rows. An open cell editor whose record scrolls
// leaves the window's row closes, its text written into the record.

#include "platform/grid/GridColumn.h"
#include "platform/grid/GridOptions.h"

#include <QTableView>

class QLineEdit;

namespace platform {

class DataSource;
namespace grid { class CellDelegate; class DataSetModel; class IndicatorHeader; class TitleHeader; }

class DBGrid : public QTableView {
    Q_OBJECT

public:
    explicit DBGrid(QWidget *parent = nullptr);
    ~DBGrid() override;

    void setDataSource(DataSource *source);
    DataSource *dataSource() const { return m_source; }
    grid::DataSetModel *dataModel() const { return m_model; }

    void setColumns(QList<grid::GridColumn> columns);
    int columnCount() const;
    const grid::GridColumn &column(int index) const;
    // A column's cell colour and text colour; setting the colours it has
    // changes nothing.
    void setColumnColors(int index, const QColor &color, const QColor &fontColor);

    void setOptions(grid::Options options);
    grid::Options options() const { return m_options; }
    bool hasOption(grid::Option option) const { return m_options.testFlag(option); }

    // Data rows that fit wholly in the view.
    int visibleRowCount() const;
    // Scrolls so that `row` stands in the middle data row: (n - 1) / 2 rows
    // above it when that many come before it; when too few follow it to fill
    // the view, earlier rows fill it from above.
    void showRowInMiddle(int row);
    // The first data row shown.
    int topRow() const;
    // The data set row at viewport height `y`, -1 where there is none.
    int rowAt(int y) const;
    // The viewport height at which a data set row's top stands (negative or
    // past the viewport for rows scrolled out), -1 for no such row.
    int rowViewportPosition(int row) const;

    grid::IndicatorHeader *indicator() const { return m_indicator; }
    // The open cell editor, nullptr when none is open.
    QLineEdit *cellEditor() const;
    // Whether a cell editor may open on the current cell now.
    bool canEditCell() const;
    // The width in characters of the field shown in a column, 0 when unknown.
    int fieldWidth(int column) const;
    QColor gridLineColor() const;

    using QTableView::edit;

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;

private:
    friend class grid::CellDelegate;

    enum class Caret { SelectAll, AtEnd };

    // The cell editor's keys that belong to the grid; returns whether the
    // key was taken.
    bool editorKeyPress(QLineEdit *editor, QKeyEvent *event);
    // The user's first change in the cell editor.
    void cellTextEdited();
    bool openCellEditor(Caret caret);
    // Closes an open cell editor, first writing a changed text into the record
    // when `keepText`.
    void closeCellEditor(bool keepText);
    // Writes a changed text of an open cell editor into the record, leaving
    // the editor open: the data set asks for it before it ends the edit.
    void takeEditorText();
    bool startsEditing(const QKeyEvent *event) const;
    void updateEditTriggers();

    // Record moves and record commands of the keyboard.
    bool nextRow();
    bool priorRow();
    void tabMove(bool forward);
    void setCurrentColumn(int column);
    void insertRecord();
    void deleteRecord();
    void cancelRecord();

    void followDataSet(int row);
    // Brings the current record into the window when it is scrolled out.
    void bringCurrentIntoView();

    // The window of rows.
    int rowPixels() const;
    int lastTop() const;
    // Pixels from the first record's top to the viewport's top with the
    // scroll bar at `top`.
    qint64 contentOffset(int top) const;
    void setTopRow(int top);
    void scrollToRow(int row, ScrollHint hint);
    void layoutWindow();
    void placeWindow();
    // The current index and highlight on the current record, when it is in
    // the window; none when it is not.
    void selectCurrentRecord();
    void applyDefaultWidths();
    int defaultWidth(int column) const;

    DataSource *m_source = nullptr;
    grid::DataSetModel *m_model = nullptr;
    grid::TitleHeader *m_titles = nullptr;
    grid::IndicatorHeader *m_indicator = nullptr;
    grid::CellDelegate *m_delegate = nullptr;
    grid::Options m_options;
    QList<int> m_defaultWidths; // the default width last given to each column
    bool m_following = false;
    int m_top = 0;           // the scroll bar's value: the first row shown whole
    int m_column = 0;        // the current column, kept while the record is scrolled out
    bool m_scrollGuard = false; // vertical scroll bar changes that are not the user's
    bool m_syncing = false;  // the current index follows the window: no scrolling
    bool m_layingOut = false;
    bool m_layoutAgain = false;
    QColor m_lineColor;      // the grid lines' colour, taken at the start of each paint
};

} // namespace platform
