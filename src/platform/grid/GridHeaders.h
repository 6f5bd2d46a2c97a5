#pragma once

// The grid's two headers: the title row, drawn in each column's own title
// colour and font, and the indicator column, which marks the current record
// as browsed, edited or inserted. The indicator has a section per row of the
// grid's window of rows, not per record.

#include <QHeaderView>

namespace engine { class DataSet; }

namespace platform::grid {

class TitleHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TitleHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

class IndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int Width = 11;

    // What the indicator shows beside a row: nothing, or the current record
    // browsed (an arrow), being edited (an I-beam) or being inserted (a star).
    enum class Mark { None, Browse, Edit, Insert };

    explicit IndicatorHeader(QWidget *parent = nullptr);
    void setDataSet(const engine::DataSet *dataSet) { m_dataSet = dataSet; }
    // The mark beside a data set row.
    Mark mark(int row) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sizeHint() const override;

private:
    const engine::DataSet *m_dataSet = nullptr;
};

} // namespace platform::grid
