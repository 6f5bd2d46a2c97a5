#pragma once

// A report's data source over the directory data set: the records that pass
// its filter, in its order. first() moves the data set to its first record
// (ending a pending edit); the walk then reads the rows by number without
// moving the data set's cursor record by record, since every move makes the
// grid follow. The cursor goes to the record reached at the end of the walk
// and whenever the run settles.
//
// The walk's records are offered for reading later by their number, so that
// pages refer to them instead of copying their texts; before the data set
// changes what its rows show, each such provider still in use copies the
// texts of the records it was given.

#include "platform/report/ReportDataSource.h"

#include "engine/Subscription.h"

#include <QList>
#include <QPair>

#include <memory>
#include <vector>

namespace engine { class DataSet; }

namespace platform {

class DataSetRecordTexts;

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
    void settle() override;
    std::shared_ptr<const ReportRecordTexts> recordTexts() const override;
    std::uint32_t recordNumber() const override { return std::uint32_t(m_row); }

private:
    // Every provider given out that is still in use copies what it reads.
    void keepTexts();

    int fieldIndex(const QString &fieldName) const;

    engine::DataSet *m_dataSet;
    bool m_changed = false;
    bool m_moving = false;
    int m_row = 0;
    bool m_eof = true;
    // Field names already looked up, with their indexes (-1: no such field).
    mutable QList<QPair<QString, int>> m_fields;
    // The provider of this walk's records, and every one given out.
    mutable std::weak_ptr<DataSetRecordTexts> m_texts;
    mutable DataSetRecordTexts *m_walkTexts = nullptr; // valid while m_texts is
    mutable std::vector<std::weak_ptr<DataSetRecordTexts>> m_given;
    // Declared last: ends first, before the members its observer uses.
    engine::Subscription m_subscription;
};

} // namespace platform
