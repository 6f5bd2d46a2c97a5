#pragma once

// A window of a data set's view (its search result and a pending new record)
// as a table model, one column per grid column: the rows from firstRow() on,
// as many as the grid shows, so that what the views keep per row stays as
// small as the screen whatever the record count. Model row r is data set
// row firstRow() + r. It follows the data set through its events and never
// copies a record. Every role but the text (font, colours, alignment) is
// the same down a column, and changes only with a reset or dataChanged.

#include "engine/DataSet.h"
#include "platform/grid/GridColumn.h"

#include <QAbstractTableModel>
#include <QList>

namespace platform::grid {

class DataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit DataSetModel(QObject *parent = nullptr);

    void setDataSet(engine::DataSet *dataSet);
    engine::DataSet *dataSet() const { return m_dataSet; }

    void setColumns(QList<GridColumn> columns);
    const QList<GridColumn> &columns() const { return m_columns; }
    GridColumn &column(int index) { return m_columns[index]; }
    // The data set's field shown in a column, -1 when the data set lacks it.
    int fieldOf(int column) const;
    // Repaint a column after its colours or fonts were changed.
    void columnLookChanged(int column);

    // Shows the data set rows from `first` on, at most `capacity` of them.
    // Rows leave or join at the end; rows that stay show other records when
    // `first` moved (dataChanged).
    void setWindow(int first, int capacity);
    int firstRow() const { return m_first; }
    int dataSetRow(int modelRow) const { return m_first + modelRow; }
    // The model row showing a data set row, -1 when it is outside the window.
    int modelRow(int dataSetRow) const;
    // The data set's row count (0 without an open data set).
    int dataSetRowCount() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    // The data set's current row moved to `row` (-1 for none).
    void currentRowChanged(int row);
    // Browse, edit or insert changed.
    void stateChanged();
    // The data set is about to end its pending edit: text typed into a cell
    // editor and not yet in the record goes in now (setData).
    void updateRecordRequested();

private:
    void onDataSetEvent(const engine::DataSetEvent &event);
    void resolveFields();
    int windowCount() const;

    engine::DataSet *m_dataSet = nullptr;
    QList<GridColumn> m_columns;
    QList<int> m_fields;
    QList<QFont> m_fonts;
    int m_first = 0;
    int m_capacity = 0;
    int m_count = 0; // rows the views were told of
    // Declared last: ends first, before the members its observer uses.
    engine::Subscription m_subscription;
};

} // namespace platform::grid
