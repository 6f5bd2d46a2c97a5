#include "platform/grid/DBGrid.h"

#include "engine/DataSet.h"
#include "platform/controls/ExceptionGuard.h"
#include "platform/core/MessageService.h"
#include "platform/grid/CellDelegate.h"
#include "platform/grid/DataSetModel.h"
#include "platform/grid/DataSource.h"
#include "platform/grid/GridHeaders.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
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
    connect(m_model, &DataSetModel::stateChanged, this, &DBGrid::updateEditTriggers);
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

int DBGrid::fieldWidth(int column) const
{
    const engine::DataSet *dataSet = m_model->dataSet();
    const int field = m_model->fieldOf(column);
    return dataSet && field >= 0 && field < dataSet->fieldCount() ? dataSet->field(field).width : 0;
}

int DBGrid::visibleRowCount() const
{
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / rowHeight);
}

int DBGrid::topRow() const
{
    return rowAt(0);
}

void DBGrid::showRowInMiddle(int row)
{
    const int rows = m_model->rowCount();
    if (row < 0 || row >= rows)
        return;
    const int visible = visibleRowCount();
    int top = row - (visible - 1) / 2;
    top = std::min(top, rows - visible);
    top = std::max(top, 0);
    verticalScrollBar()->setValue(top);
}

void DBGrid::followDataSet(int row)
{
    m_following = true;
    if (row < 0) {
        selectionModel()->clearCurrentIndex();
        clearSelection();
    } else {
        const int col = std::max(currentIndex().column(), 0);
        const QModelIndex target = m_model->index(row, std::min(col, std::max(columnCount() - 1, 0)));
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect
                                              | (hasOption(dgRowSelect) ? QItemSelectionModel::Rows
                                                                        : QItemSelectionModel::NoUpdate));
        scrollTo(target);
    }
    m_indicator->viewport()->update();
    m_following = false;
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    m_indicator->viewport()->update();
    engine::DataSet *dataSet = m_model->dataSet();
    if (m_following || !dataSet || !current.isValid() || current.row() == dataSet->currentRow())
        return;
    // The user moved the grid: the data set follows, unless ending its
    // pending edit fails, in which case the grid goes back to its record.
    if (!guarded([&] { dataSet->moveToRow(current.row()); }))
        followDataSet(dataSet->currentRow());
}

// ---- the cell editor -------------------------------------------------------

QLineEdit *DBGrid::cellEditor() const
{
    if (state() != EditingState)
        return nullptr;
    return qobject_cast<QLineEdit *>(indexWidget(currentIndex()));
}

bool DBGrid::canEditCell() const
{
    const engine::DataSet *dataSet = m_model->dataSet();
    const QModelIndex index = currentIndex();
    if (!hasOption(dgEditing) || hasOption(dgRowSelect) || !dataSet || !dataSet->isActive() || !index.isValid()
        || index.row() != dataSet->currentRow() || m_model->fieldOf(index.column()) < 0)
        return false;
    // Without automatic editing only a record being edited already can change.
    return dataSet->state() != engine::DataSetState::Browse || (m_source && m_source->autoEdit());
}

bool DBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    if (index != currentIndex() || !canEditCell())
        return false;
    return QTableView::edit(index, trigger, event);
}

bool DBGrid::openCellEditor(Caret caret)
{
    if (cellEditor())
        return true;
    if (!edit(currentIndex(), AllEditTriggers, nullptr))
        return false;
    QLineEdit *editor = cellEditor();
    if (!editor)
        return false;
    if (caret == Caret::AtEnd)
        editor->end(false);
    else
        editor->selectAll();
    return true;
}

void DBGrid::closeCellEditor(bool keepText)
{
    QLineEdit *editor = cellEditor();
    if (!editor)
        return;
    if (keepText)
        commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DBGrid::cellTextEdited()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (dataSet && dataSet->state() == engine::DataSetState::Browse && m_source && m_source->autoEdit())
        guarded([&] { dataSet->edit(); });
}

bool DBGrid::editorKeyPress(QLineEdit *editor, QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier)
            return false;
        closeCellEditor(true);
        return true;
    case Qt::Key_Escape:
        if (mods != Qt::NoModifier)
            return false;
        // The typed text goes; with nothing typed the record's editing goes too.
        if (editor->isModified())
            closeCellEditor(false);
        else
            cancelRecord();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (mods & (Qt::ControlModifier | Qt::AltModifier))
            return false;
        if (hasOption(dgTabs)) {
            tabMove(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        } else {
            closeCellEditor(true);
            focusNextPrevChild(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
        if (mods != Qt::NoModifier)
            return false;
        closeCellEditor(true);
        keyPressEvent(event);
        return true;
    case Qt::Key_Delete:
        // Deleting asks first; the editor stays open when the answer is no.
        if (mods != Qt::ControlModifier)
            return false;
        keyPressEvent(event);
        return true;
    default:
        return false;
    }
}

// A character or Backspace typed into the grid starts the cell editor with it.
bool DBGrid::startsEditing(const QKeyEvent *event) const
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (event->key() == Qt::Key_Backspace)
        return true;
    const QString text = event->text();
    return !text.isEmpty() && text.front().isPrint();
}

// ---- the keyboard -----------------------------------------------------------

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = mods == Qt::NoModifier;
    event->accept();
    switch (event->key()) {
    case Qt::Key_Delete:
        if (mods == Qt::ControlModifier) {
            deleteRecord();
            return;
        }
        break;
    case Qt::Key_Insert:
        if (plain) {
            insertRecord();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (plain) {
            cancelRecord();
            return;
        }
        break;
    case Qt::Key_F2:
        if (plain) {
            openCellEditor(Caret::AtEnd);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (plain) {
            if (!cellEditor())
                openCellEditor(Caret::SelectAll);
            return;
        }
        break;
    case Qt::Key_Down:
        if (plain) {
            nextRow();
            return;
        }
        break;
    case Qt::Key_Up:
        if (plain) {
            priorRow();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (plain && hasOption(dgRowSelect)) {
            event->key() == Qt::Key_Left ? priorRow() : nextRow();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (hasOption(dgTabs) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            tabMove(event->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
            return;
        }
        event->ignore();
        return;
    default:
        break;
    }
    if (startsEditing(event)) {
        if (openCellEditor(Caret::SelectAll))
            QCoreApplication::sendEvent(cellEditor(), event);
        event->accept();
        return;
    }
    // Other characters do nothing here (no search by typing).
    if (!event->text().isEmpty() && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
        return;
    QTableView::keyPressEvent(event);
}

// Down: the next record; on the last one, with dgEditing, a new record is
// appended, unless the current record is itself a new one left unchanged. A
// new unchanged record elsewhere is dropped, which brings up the record
// after it. Returns whether the current record changed.
bool DBGrid::nextRow()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (!dataSet || !dataSet->isActive())
        return false;
    closeCellEditor(true);
    bool moved = false;
    guarded([&] {
        const int row = dataSet->currentRow();
        if (dataSet->state() == engine::DataSetState::Insert && !dataSet->modified()) {
            if (row < dataSet->rowCount() - 1) {
                dataSet->cancel();
                moved = true;
            }
            return;
        }
        dataSet->next();
        moved = dataSet->currentRow() != row;
        if (dataSet->eof() && hasOption(dgEditing)) {
            dataSet->append();
            moved = true;
        }
    });
    return moved;
}

// Up: the previous record; a new unchanged record at the end is dropped,
// which brings up the record before it.
bool DBGrid::priorRow()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (!dataSet || !dataSet->isActive())
        return false;
    closeCellEditor(true);
    bool moved = false;
    guarded([&] {
        const int row = dataSet->currentRow();
        if (dataSet->state() == engine::DataSetState::Insert && !dataSet->modified()
            && row == dataSet->rowCount() - 1) {
            dataSet->cancel();
            moved = true;
            return;
        }
        dataSet->prior();
        moved = dataSet->currentRow() != row;
    });
    return moved;
}

// Tab and Shift+Tab: the next or previous cell in the columns' visual order,
// and past the end of the row the first (last) cell of the next (previous)
// record.
void DBGrid::tabMove(bool forward)
{
    closeCellEditor(true);
    const int columns = columnCount();
    const QModelIndex current = currentIndex();
    if (columns == 0 || !current.isValid())
        return;
    QHeaderView *header = horizontalHeader();
    const int visual = header->visualIndex(current.column());
    const int next = visual + (forward ? 1 : -1);
    if (next >= 0 && next < columns) {
        setCurrentColumn(header->logicalIndex(next));
        return;
    }
    if (forward ? nextRow() : priorRow())
        setCurrentColumn(header->logicalIndex(forward ? 0 : columns - 1));
}

void DBGrid::setCurrentColumn(int column)
{
    const QModelIndex current = currentIndex();
    if (!current.isValid() || current.column() == column)
        return;
    const QModelIndex target = m_model->index(current.row(), column);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect
                                          | (hasOption(dgRowSelect) ? QItemSelectionModel::Rows
                                                                    : QItemSelectionModel::NoUpdate));
    scrollTo(target);
}

void DBGrid::insertRecord()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (!hasOption(dgEditing) || !dataSet || !dataSet->isActive())
        return;
    closeCellEditor(true);
    guarded([&] { dataSet->insert(); });
}

// Ctrl+Delete, in every option set: the current record goes, after the
// confirmation when dgConfirmDelete is on.
void DBGrid::deleteRecord()
{
    engine::DataSet *dataSet = m_model->dataSet();
    if (!dataSet || !dataSet->isActive() || dataSet->rowCount() == 0)
        return;
    if (hasOption(dgConfirmDelete)
        && MessageService::show(this, QStringLiteral("Confirm"), QStringLiteral("Delete record?"), MsgIcon::Question,
                                MessageService::OK | MessageService::Cancel, MessageService::OK)
            != MessageService::OK)
        return;
    closeCellEditor(false);
    guarded([&] { dataSet->remove(); });
}

void DBGrid::cancelRecord()
{
    closeCellEditor(false);
    engine::DataSet *dataSet = m_model->dataSet();
    if (dataSet && dataSet->isActive() && dataSet->state() != engine::DataSetState::Browse)
        guarded([&] { dataSet->cancel(); });
}

} // namespace platform
