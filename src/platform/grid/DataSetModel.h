#pragma once

// The rows of a data set's view (its search result and a pending new record)
// as a table model, one column per grid column. It follows the data set
// through its events and never copies a record.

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

    engine::DataSet *m_dataSet = nullptr;
    QList<GridColumn> m_columns;
    QList<int> m_fields;
    QList<QFont> m_fonts;
    // Declared last: ends first, before the members its observer uses.
    engine::Subscription m_subscription;
};

} // namespace platform::grid
