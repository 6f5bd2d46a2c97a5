#pragma once

// A report's data source over the directory data set: the records that pass
// its filter, in its order, through its own cursor (a run moves the data
// set's current record, and every move ends a pending edit first).

#include "platform/report/ReportDataSource.h"

#include <QList>
#include <QPair>

namespace engine { class DataSet; }

namespace platform {

class DataSetReportSource : public ReportDataSource {
public:
    explicit DataSetReportSource(engine::DataSet *dataSet);
    ~DataSetReportSource() override;
    DataSetReportSource(const DataSetReportSource &) = delete;
    DataSetReportSource &operator=(const DataSetReportSource &) = delete;

    engine::DataSet *dataSet() const { return m_dataSet; }

    bool isActive() const override;
    void first() override;
    void next() override;
    bool eof() const override;
    int recordCount() const override;
    QString text(const QString &fieldName) const override;
    bool changedSinceFirst() const override { return m_changed; }

private:
    int fieldIndex(const QString &fieldName) const;

    engine::DataSet *m_dataSet;
    int m_subscription = -1;
    bool m_changed = false;
    bool m_moving = false;
    // Field names already looked up, with their indexes (-1: no such field).
    mutable QList<QPair<QString, int>> m_fields;
};

} // namespace platform
