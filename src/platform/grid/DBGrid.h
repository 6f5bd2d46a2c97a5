#pragma once

// The data grid: the rows of a data source's data set, one column per
// GridColumn, an indicator column at the left, and the current row always the
// data set's current record, in both directions.

#include "platform/grid/GridColumn.h"
#include "platform/grid/GridOptions.h"

#include <QTableView>

namespace platform {

class DataSource;
namespace grid { class DataSetModel; class IndicatorHeader; class TitleHeader; }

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
    bool hasOption(grid::Option option) const { return (m_options & option) != 0; }

    // Data rows that fit wholly in the view.
    int visibleRowCount() const;
    // Scrolls so that `row` stands in the middle data row: (n - 1) / 2 rows
    // above it when that many come before it; when too few follow it to fill
    // the view, earlier rows fill it from above.
    void showRowInMiddle(int row);
    // The first data row shown.
    int topRow() const;

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void followDataSet(int row);
    void applyDefaultWidths();
    int defaultWidth(int column) const;

    DataSource *m_source = nullptr;
    grid::DataSetModel *m_model = nullptr;
    grid::TitleHeader *m_titles = nullptr;
    grid::IndicatorHeader *m_indicator = nullptr;
    grid::Options m_options = 0;
    QList<int> m_defaultWidths; // the default width last given to each column
    bool m_following = false;
};

} // namespace platform
