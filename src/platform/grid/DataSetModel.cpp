/*
 * Presents a window of a data set's rows as a Qt table model, with one column per grid column.
 * setWindow slides or resizes the window, and onDataSetEvent turns the data set's events into
 * resets, dataChanged and the grid's signals. m_fields holds each column's field index, looked up
 * by name again whenever the data set or the columns change. m_fonts holds each column's font,
 * built once per column. m_count is the row count the views were last told and changes only
 * between begin/end calls. data reads text from the data set on each request; setData writes into
 * the data set's current record.
 */
#include "platform/grid/DataSetModel.h"

#include <QBrush>

#include <algorithm>

namespace platform::grid {

QFont ColumnFont::toFont() const
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    return font;
}

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSet(engine::DataSet *dataSet)
{
    beginResetModel();
    // The old data set's subscription ends before the pointer changes, so its events never reach a
    // model that shows another data set.
    m_subscription.reset();
    m_dataSet = dataSet;
    if (m_dataSet)
        m_subscription = m_dataSet->subscribe([this](const engine::DataSetEvent &e) { onDataSetEvent(e); });
    resolveFields();
    m_count = windowCount();
    endResetModel();
}

void DataSetModel::setColumns(QList<GridColumn> columns)
{
    beginResetModel();
    m_columns = std::move(columns);
    m_fonts.clear();
    for (const GridColumn &c : m_columns)
        m_fonts.append(c.font.toFont());
    resolveFields();
    m_count = windowCount();
    endResetModel();
}

void DataSetModel::resolveFields()
{
    m_fields.clear();
    for (const GridColumn &c : m_columns)
        m_fields.append(m_dataSet ? m_dataSet->findField(c.fieldName.toStdString()) : -1);
}

int DataSetModel::fieldOf(int column) const
{
    return column >= 0 && column < m_fields.size() ? m_fields[column] : -1;
}

void DataSetModel::columnLookChanged(int column)
{
    // The index is not range-checked, so `column` must be a valid column.
    m_fonts[column] = m_columns[column].font.toFont();
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

int DataSetModel::dataSetRowCount() const
{
    return m_dataSet ? m_dataSet->rowCount() : 0;
}

int DataSetModel::windowCount() const
{
    // Example: 10 rows, m_first 8, capacity 5 gives clamp(2, 0, 5) = 2 rows; with m_first 12 the
    // difference is -2 and clamps to 0.
    return std::clamp(dataSetRowCount() - m_first, 0, m_capacity);
}

int DataSetModel::modelRow(int dataSetRow) const
{
    const int row = dataSetRow - m_first;
    // Example: m_first 8, m_count 2: data set row 9 maps to model row 1, and row 10 maps to -1.
    return dataSetRow >= 0 && row >= 0 && row < m_count ? row : -1;
}

void DataSetModel::setWindow(int first, int capacity)
{
    const bool moved = first != m_first;
    m_first = std::max(first, 0);
    m_capacity = std::max(capacity, 0);
    const int count = windowCount();
    // Rows are added or removed only at the window's end. A window that slid keeps its model rows,
    // and the second step below repaints them.
    if (count < m_count) {
        beginRemoveRows({}, count, m_count - 1);
        m_count = count;
        endRemoveRows();
    } else if (count > m_count) {
        beginInsertRows({}, m_count, count - 1);
        m_count = count;
        endInsertRows();
    }
    // Every remaining row now shows a different record, so the whole window is reported changed.
    if (moved && m_count > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(m_count - 1, columnCount() - 1));
}

void DataSetModel::onDataSetEvent(const engine::DataSetEvent &event)
{
    using Kind = engine::DataSetEvent::Kind;
    switch (event.kind) {
    case Kind::Reset:
        beginResetModel();
        resolveFields();
        // The grid places the window again once the views have the new rows.
        m_first = std::min(m_first, std::max(dataSetRowCount() - 1, 0));
        m_count = windowCount();
        endResetModel();
        // Reset events come only through the subscription made in setDataSet, so m_dataSet is set
        // here.
        emit currentRowChanged(m_dataSet->currentRow());
        break;
    case Kind::RowChanged:
        if (const int row = modelRow(event.row); row >= 0 && columnCount() > 0)
            emit dataChanged(index(row, 0), index(row, columnCount() - 1));
        break;
    case Kind::CurrentChanged:
        emit currentRowChanged(event.row);
        break;
    case Kind::StateChanged:
        emit stateChanged();
        break;
    case Kind::Changing:
        break; // the grid reads rows only while painting
    case Kind::UpdateRecord:
        emit updateRecordRequested();
        break;
    }
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_dataSet ? 0 : m_count;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataSet)
        return {};
    const int column = index.column();
    const GridColumn &c = m_columns[column];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const int field = m_fields[column];
        if (field < 0)
            return QString();
        const int row = dataSetRow(index.row());
        // A window row past the data set's end reads as empty text rather than reaching the data
        // set.
        if (row >= m_dataSet->rowCount())
            return QString();
        const std::string_view text = m_dataSet->text(row, field);
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    case Qt::BackgroundRole:
        return QBrush(c.color);
    case Qt::ForegroundRole:
        return QBrush(c.font.color);
    case Qt::FontRole:
        return m_fonts[column];
    case Qt::TextAlignmentRole:
        // An alignment of 0 falls back to left; vertical centring is always added.
        return QVariant::fromValue(Qt::Alignment((c.alignment ? c.alignment : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    const GridColumn &c = m_columns[section];
    switch (role) {
    case Qt::DisplayRole: return c.title;
    case Qt::FontRole: return c.titleFont.toFont();
    case Qt::ForegroundRole: return QBrush(c.titleFont.color);
    case Qt::BackgroundRole: return QBrush(c.titleColor);
    case Qt::TextAlignmentRole: return QVariant::fromValue(c.titleAlignment | Qt::AlignVCenter);
    default: return {};
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_fields[index.column()] >= 0)
        f |= Qt::ItemIsEditable;
    return f;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !m_dataSet)
        return false;
    const int field = m_fields[index.column()];
    if (field < 0)
        return false;
    const int row = dataSetRow(index.row());
    // The text always goes into the current record, so an edit on another row first moves the data
    // set there.
    if (row != m_dataSet->currentRow())
        m_dataSet->moveToRow(row);
    m_dataSet->setFieldText(field, value.toString().toStdString());
    return true;
}

} // namespace platform::grid
