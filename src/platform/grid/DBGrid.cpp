#include "platform/grid/DBGrid.h"

#include "engine/DataSet.h"
#include "platform/core/ExceptionGuard.h"
#include "platform/grid/CellDelegate.h"
#include "platform/grid/DataSetModel.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/GridHeaders.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>

namespace platform {

using namespace grid;

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent)
    , m_model(new DataSetModel(this))
    , m_titles(new TitleHeader(this))
    , m_indicator(new IndicatorHeader(this))
    , m_delegate(new CellDelegate(this))
{
    setHorizontalHeader(m_titles);
    setVerticalHeader(m_indicator);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // The delegate draws the lines that the options ask for.
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setCornerButtonEnabled(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    setFocusPolicy(Qt::ClickFocus);
    setTabKeyNavigation(true);
    m_indicator->setFixedWidth(IndicatorHeader::Width);

    connect(m_model, &DataSetModel::currentRowChanged, this, &DBGrid::followDataSet);
    connect(m_model, &DataSetModel::stateChanged, m_indicator->viewport(), qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::modelReset, this, &DBGrid::applyDefaultWidths);
    // New rows: the view has lost its current index, and the record comes
    // back in the first column (followDataSet), as after any rebuild.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_column = 0;
        layoutWindow();
    });
    connect(m_model, &DataSetModel::stateChanged, this, &DBGrid::updateEditTriggers);
    connect(m_model, &DataSetModel::updateRecordRequested, this, &DBGrid::takeEditorText);
    // The rows are about to be rebuilt (a search, another data set): the
    // data set has taken the editor's text already, so the editor closes
    // without it, handing the focus back to the grid when it had it. Left
    // to the view, the editor would only be hidden and keep the focus.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { closeCellEditor(false); });
    setOptions(ViewModeOptions);
}

DBGrid::~DBGrid() = default;

void DBGrid::setDataSource(DataSource *source)
{
    m_source = source;
    auto bind = [this] {
        engine::DataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
        m_indicator->setDataSet(dataSet);
        m_model->setDataSet(dataSet);
        followDataSet(dataSet ? dataSet->currentRow() : -1);
    };
    if (m_source) {
        connect(m_source, &DataSource::dataSetChanged, this, bind);
        connect(m_source, &DataSource::autoEditChanged, this, &DBGrid::updateEditTriggers);
    }
    bind();
}

void DBGrid::setColumns(QList<GridColumn> columns)
{
    m_model->setColumns(std::move(columns));
    m_defaultWidths.clear();
    const QFont cellFont = m_model->columns().isEmpty() ? font() : m_model->columns().front().font.toFont();
    const QFont titleFont = m_model->columns().isEmpty() ? font() : m_model->columns().front().titleFont.toFont();
    // Rows as high as a line of the cell font with a little air, as a data grid draws them.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(cellFont).height() + 3);
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setFixedHeight(QFontMetrics(titleFont).height() + 4);
    applyDefaultWidths();
    layoutWindow();
}

int DBGrid::columnCount() const
{
    return int(m_model->columns().size());
}

const GridColumn &DBGrid::column(int index) const
{
    return m_model->columns().at(index);
}

void DBGrid::setColumnColors(int index, const QColor &color, const QColor &fontColor)
{
    GridColumn &c = m_model->column(index);
    if (c.color == color && c.font.color == fontColor)
        return;
    c.color = color;
    c.font.color = fontColor;
    m_model->columnLookChanged(index);
}

// Columns that set a width get it once; a column that takes its field's
// default width is resized only when that default changes (a data file with
// other widths was opened), so a width the user dragged survives a search.
void DBGrid::applyDefaultWidths()
{
    m_defaultWidths.resize(columnCount(), -1);
    for (int i = 0; i < columnCount(); ++i) {
        const int width = column(i).width >= 0 ? column(i).width : defaultWidth(i);
        if (width != m_defaultWidths[i]) {
            m_defaultWidths[i] = width;
            setColumnWidth(i, width);
        }
    }
}

// The width a column takes when it sets none: as many "0" of its font as the
// field's display width, with 4 pixels of margin, and never less than its title.
int DBGrid::defaultWidth(int index) const
{
    const GridColumn &c = column(index);
    const int chars = fieldWidth(index);
    const int cells = QFontMetrics(c.font.toFont()).horizontalAdvance(QLatin1Char('0')) * chars + 4;
    const int title = QFontMetrics(c.titleFont.toFont()).horizontalAdvance(c.title) + 4;
    return std::max(cells, title);
}

void DBGrid::setOptions(Options options)
{
    if (options == m_options)
        return;
    m_options = options;
    // An editor that may no longer be open closes, keeping its text in the record.
    if (!hasOption(dgEditing) || hasOption(dgRowSelect))
        closeCellEditor(true);
    horizontalHeader()->setVisible(hasOption(dgTitles));
    verticalHeader()->setVisible(hasOption(dgIndicator));
    horizontalHeader()->setSectionsMovable(hasOption(dgColumnResize));
    horizontalHeader()->setSectionResizeMode(hasOption(dgColumnResize) ? QHeaderView::Interactive
                                                                      : QHeaderView::Fixed);
    setTabKeyNavigation(hasOption(dgTabs));
    setSelectionBehavior(hasOption(dgRowSelect) ? SelectRows : SelectItems);
    setSelectionMode(hasOption(dgMultiSelect) ? ExtendedSelection : SingleSelection);
    updateEditTriggers();

    // The highlight stays visible while the grid has no focus, or vanishes.
    QPalette p = palette();
    const QBrush highlight = p.brush(QPalette::Active, QPalette::Highlight);
    const QBrush highlightText = p.brush(QPalette::Active, QPalette::HighlightedText);
    p.setBrush(QPalette::Inactive, QPalette::Highlight,
               hasOption(dgAlwaysShowSelection) ? highlight : QBrush(Qt::NoBrush));
    p.setBrush(QPalette::Inactive, QPalette::HighlightedText,
               hasOption(dgAlwaysShowSelection) ? highlightText : p.brush(QPalette::Active, QPalette::Text));
    setPalette(p);

    // Re-select the current row or cell under the new selection behaviour.
    const QModelIndex current = currentIndex();
    if (current.isValid())
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect
                                              | (hasOption(dgRowSelect) ? QItemSelectionModel::Rows
                                                                        : QItemSelectionModel::NoUpdate));
    viewport()->update();
}

// A click on the current cell (or a double click) opens the editor when it may
// open; the keys that open it are the grid's own (keyPressEvent).
void DBGrid::updateEditTriggers()
{
    const EditTriggers triggers = hasOption(dgEditing) && !hasOption(dgRowSelect)
        ? EditTriggers(SelectedClicked | DoubleClicked)
        : EditTriggers(NoEditTriggers);
    if (editTriggers() != triggers)
        setEditTriggers(triggers);
}

QColor DBGrid::gridLineColor() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return QColor(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
}

void DBGrid::paintEvent(QPaintEvent *event)
{
    // Asked of the style once for all the cells of the paint.
    m_lineColor = gridLineColor();
    QTableView::paintEvent(event);
}

void DBGrid::changeEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (m_delegate && (type == QEvent::StyleChange || type == QEvent::PaletteChange || type == QEvent::FontChange))
        m_delegate->styleChanged();
    QTableView::changeEvent(event);
}

int DBGrid::fieldWidth(int column) const
{
    const engine::DataSet *dataSet = m_model->dataSet();
    const int field = m_model->fieldOf(column);
    return dataSet && field >= 0 && field < dataSet->fieldCount() ? dataSet->field(field).width : 0;
}

int DBGrid::visibleRowCount() const
{
    return std::max(1, viewport()->height() / rowPixels());
}

int DBGrid::rowPixels() const
{
    return std::max(1, verticalHeader()->defaultSectionSize());
}

int DBGrid::lastTop() const
{
    return std::max(0, m_model->dataSetRowCount() - visibleRowCount());
}

// At the last scroll position the last row aligns with the bottom edge, and
// the row above the first whole one may show in part.
qint64 DBGrid::contentOffset(int top) const
{
    const qint64 h = rowPixels();
    const int last = lastTop();
    if (last > 0 && top >= last)
        return std::max<qint64>(0, qint64(m_model->dataSetRowCount()) * h - viewport()->height());
    return qint64(top) * h;
}

int DBGrid::topRow() const
{
    return rowAt(0);
}

int DBGrid::rowAt(int y) const
{
    const qint64 h = rowPixels();
    const qint64 position = contentOffset(m_top) + y;
    if (position < 0 || position >= qint64(m_model->dataSetRowCount()) * h)
        return -1;
    return int(position / h);
}

int DBGrid::rowViewportPosition(int row) const
{
    if (row < 0 || row >= m_model->dataSetRowCount())
        return -1;
    return int(qint64(row) * rowPixels() - contentOffset(m_top));
}

void DBGrid::showRowInMiddle(int row)
{
    const int rows = m_model->dataSetRowCount();
    if (row < 0 || row >= rows)
        return;
    const int visible = visibleRowCount();
    int top = row - (visible - 1) / 2;
    top = std::min(top, rows - visible);
    top = std::max(top, 0);
    setTopRow(top);
}

void DBGrid::setTopRow(int top)
{
    m_top = std::clamp(top, 0, lastTop());
    layoutWindow();
}

// Scrolls as a table view scrolls to a row of its own, per item: a row above
// the view or taller than it comes to the top, a row below it (or shown in
// part) to the bottom.
void DBGrid::scrollToRow(int row, ScrollHint hint)
{
    if (row < 0 || row >= m_model->dataSetRowCount()) {
        layoutWindow();
        return;
    }
    const qint64 h = rowPixels();
    const qint64 height = viewport()->height();
    const qint64 position = qint64(row) * h - contentOffset(m_top);
    if (hint == EnsureVisible) {
        if (position < 0 || h > height)
            hint = PositionAtTop;
        else if (position + h > height)
            hint = PositionAtBottom;
    }
    int top = m_top;
    if (hint == PositionAtTop) {
        top = row;
    } else if (hint == PositionAtBottom || hint == PositionAtCenter) {
        // As many rows above it as fit with it in the view (its upper half).
        const qint64 space = hint == PositionAtCenter ? height / 2 : height;
        top = row - int(std::clamp<qint64>(space / h - 1, 0, row));
    }
    setTopRow(top);
}

void DBGrid::layoutWindow()
{
    if (!selectionModel()) // still being built
        return;
    if (m_layingOut) {
        m_layoutAgain = true;
        return;
    }
    const QScopedValueRollback layingOut(m_layingOut, true);
    // Placing the window can lay the view out again (rows joining or leaving);
    // a second pass then finds everything in place.
    for (int pass = 0; pass < 3; ++pass) {
        m_layoutAgain = false;
        placeWindow();
        if (!m_layoutAgain)
            break;
    }
}

void DBGrid::placeWindow()
{
    const int rows = m_model->dataSetRowCount();
    const qint64 h = rowPixels();
    const int height = viewport()->height();
    m_top = std::clamp(m_top, 0, lastTop());
    const qint64 offset = contentOffset(m_top);
    const int first = int(offset / h);
    const int shift = int(offset - first * h);
    // The rows the viewport shows, whole or in part; one at least, so that
    // the current record has an index while the view has no height yet.
    const int capacity = rows == 0 ? 0 : std::max(1, int((height + shift + h - 1) / h));

    {
        const QScopedValueRollback guard(m_scrollGuard, true);
        QScrollBar *bar = verticalScrollBar();
        bar->setRange(0, lastTop());
        bar->setPageStep(visibleRowCount());
        bar->setSingleStep(1);
        bar->setValue(m_top);
    }

    const int oldFirst = m_model->firstRow();
    const int count = std::clamp(rows - first, 0, capacity);
    const bool moves = first != oldFirst;
    // An open editor belongs to its record: when the record leaves its row of
    // the window, the editor closes, its text written into the record.
    if (cellEditor() && (moves || currentIndex().row() >= count))
        closeCellEditor(true);

    const bool multi = hasOption(dgMultiSelect);
    const QItemSelection selected = multi && moves ? selectionModel()->selection() : QItemSelection();
    const bool editing = cellEditor() != nullptr;
    {
        const QScopedValueRollback following(m_following, true);
        const QScopedValueRollback syncing(m_syncing, true);
        m_model->setWindow(first, capacity);
        // Rows leaving the end put the view out of its editing state; the
        // editor above them is still open.
        if (editing && state() != EditingState && indexWidget(currentIndex()))
            setState(EditingState);
        if (multi && moves) {
            // The selected records keep their highlight while they stay in the window.
            QItemSelection kept;
            const int delta = first - oldFirst;
            for (const QItemSelectionRange &range : selected) {
                const int top = std::max(range.top() - delta, 0);
                const int bottom = std::min(range.bottom() - delta, m_model->rowCount() - 1);
                if (top <= bottom)
                    kept.select(m_model->index(top, range.left()), m_model->index(bottom, range.right()));
            }
            selectionModel()->select(kept, QItemSelectionModel::ClearAndSelect);
        }
        selectCurrentRecord();
    }
    if (verticalHeader()->offset() != shift || moves) {
        verticalHeader()->setOffset(shift);
        viewport()->update();
        m_indicator->viewport()->update();
    }
    updateEditorGeometries();
}

void DBGrid::selectCurrentRecord()
{
    const engine::DataSet *dataSet = m_model->dataSet();
    const int row = m_model->modelRow(dataSet ? dataSet->currentRow() : -1);
    QItemSelectionModel *selection = selectionModel();
    if (row < 0 || columnCount() == 0) {
        if (currentIndex().isValid())
            selection->clearCurrentIndex();
        if (!hasOption(dgMultiSelect) && selection->hasSelection())
            selection->clearSelection();
        return;
    }
    const QModelIndex target = m_model->index(row, std::clamp(m_column, 0, columnCount() - 1));
    if (hasOption(dgMultiSelect)) {
        if (target != currentIndex())
            selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    } else if (target != currentIndex() || !selection->isSelected(target)) {
        selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect
                                       | (hasOption(dgRowSelect) ? QItemSelectionModel::Rows
                                                                 : QItemSelectionModel::NoUpdate));
    }
}

void DBGrid::followDataSet(int row)
{
    const QScopedValueRollback following(m_following, true);
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    } else {
        scrollToRow(row, EnsureVisible);
        const int col = std::min(std::max(m_column, 0), std::max(columnCount() - 1, 0));
        const QModelIndex target = m_model->index(m_model->modelRow(row), col);
        if (target.isValid()) {
            selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect
                                                  | (hasOption(dgRowSelect) ? QItemSelectionModel::Rows
                                                                            : QItemSelectionModel::NoUpdate));
            scrollTo(target);
        }
    }
    m_indicator->viewport()->update();
}

void DBGrid::bringCurrentIntoView()
{
    const engine::DataSet *dataSet = m_model->dataSet();
    if (dataSet && dataSet->currentRow() >= 0 && m_model->modelRow(dataSet->currentRow()) < 0)
        followDataSet(dataSet->currentRow());
}

void DBGrid::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (m_syncing || !index.isValid())
        return;
    const int row = m_model->dataSetRow(index.row());
    {
        // The table view scrolls the columns; its rows are the window's, so
        // what it does to the vertical scroll bar is undone below.
        const QScopedValueRollback guard(m_scrollGuard, true);
        QTableView::scrollTo(index, hint);
    }
    scrollToRow(row, hint);
}

void DBGrid::scrollContentsBy(int dx, int dy)
{
    if (dx)
        QTableView::scrollContentsBy(dx, 0);
    // The vertical scroll bar moved: by the user (wheel, dragging, its
    // arrows), by autoscroll or by a caller setting its value.
    if (dy && !m_scrollGuard)
        setTopRow(verticalScrollBar()->value());
}

void DBGrid::updateGeometries()
{
    {
        const QScopedValueRollback guard(m_scrollGuard, true);
        QTableView::updateGeometries();
    }
    // The table view lays the columns out without a vertical scroll bar when
    // all its rows fit; the window's rows fit, but the records may not.
    const QSize most = maximumViewportSize();
    const int columnsLength = horizontalHeader()->length();
    if (most.width() >= columnsLength && most.height() >= verticalHeader()->length()
        && most.height() < qint64(m_model->dataSetRowCount()) * rowPixels()) {
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setRange(0, columnsLength - viewport()->width());
    }
    layoutWindow();
}

// The keys that move the cell, in data set rows: as a table view moves over
// all its rows, the target scrolled into view first.
QModelIndex DBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const engine::DataSet *dataSet = m_model->dataSet();
    const int rows = m_model->dataSetRowCount();
    const int right = columnCount() - 1;
    if (!dataSet || rows == 0 || right < 0)
        return {};
    if (isRightToLeft()) {
        if (cursorAction == MoveLeft)
            cursorAction = MoveRight;
        else if (cursorAction == MoveRight)
            cursorAction = MoveLeft;
    }
    const QHeaderView *header = horizontalHeader();
    const qint64 h = rowPixels();
    const qint64 height = viewport()->height();
    int row = dataSet->currentRow();
    int visual = header->visualIndex(std::clamp(m_column, 0, right));
    if (row < 0 || row >= rows) {
        row = 0;
        visual = 0;
    } else {
        switch (cursorAction) {
        case MoveUp: row = std::max(row - 1, 0); break;
        case MoveDown: row = std::min(row + 1, rows - 1); break;
        case MoveLeft: visual = std::max(visual - 1, 0); break;
        case MoveRight: visual = std::min(visual + 1, right); break;
        case MovePrevious:
            if (--visual < 0) {
                visual = right;
                row = row > 0 ? row - 1 : rows - 1;
            }
            break;
        case MoveNext:
            if (++visual > right) {
                visual = 0;
                row = row < rows - 1 ? row + 1 : 0;
            }
            break;
        case MoveHome:
            visual = 0;
            if (modifiers & Qt::ControlModifier)
                row = 0;
            break;
        case MoveEnd:
            visual = right;
            if (modifiers & Qt::ControlModifier)
                row = rows - 1;
            break;
        case MovePageUp: {
            // The row a viewport's height above the current row's bottom edge.
            const qint64 y = (qint64(row) + 1) * h - 1 - height;
            row = y < 0 ? 0 : int(y / h);
            break;
        }
        case MovePageDown: {
            // The row a viewport's height below its top edge, or the last.
            row = int(std::min<qint64>((qint64(row) * h + height) / h, rows - 1));
            break;
        }
        }
    }
    scrollToRow(row, EnsureVisible);
    return m_model->index(m_model->modelRow(row), header->logicalIndex(visual));
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    // A press on a row shown in part scrolls it into view at once; the
    // highlight stays the record's, not the window row's under the mouse.
    if (!hasOption(dgMultiSelect)) {
        const QScopedValueRollback following(m_following, true);
        const QScopedValueRollback syncing(m_syncing, true);
        selectCurrentRecord();
    }
}

// One row or cell at a time is highlighted, and it is always the current
// record's: a click where no cell is, or with Ctrl on the highlighted one,
// neither clears nor toggles it.
QItemSelectionModel::SelectionFlags DBGrid::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    if (hasOption(dgMultiSelect))
        return QTableView::selectionCommand(index, event);
    if (!index.isValid() || (event && event->type() == QEvent::MouseButtonRelease))
        return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect
        | (hasOption(dgRowSelect) ? QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    {
        // The view would scroll to the window row; the grid scrolls to the record below.
        const QScopedValueRollback noScroll(m_syncing, true);
        QTableView::currentChanged(current, previous);
    }
    if (current.isValid())
        m_column = current.column();
    m_indicator->viewport()->update();
    engine::DataSet *dataSet = m_model->dataSet();
    if (m_following || !dataSet || !current.isValid())
        return;
    const int row = m_model->dataSetRow(current.row());
    if (row == dataSet->currentRow()) {
        if (isVisible() && hasAutoScroll())
            scrollTo(current);
        return;
    }
    // The user moved the grid: the data set follows, unless ending its
    // pending edit fails, in which case the grid goes back to its record.
    if (!guarded([&] { dataSet->moveToRow(row); }))
        followDataSet(dataSet->currentRow());
}

} // namespace platform
