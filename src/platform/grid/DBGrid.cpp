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
    const QScopedValueRollback following(m_following, true);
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

} // namespace platform
