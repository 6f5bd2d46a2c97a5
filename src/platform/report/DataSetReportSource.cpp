#include "platform/report/DataSetReportSource.h"

#include "engine/DataSet.h"

#include <QScopedValueRollback>

namespace platform {

DataSetReportSource::DataSetReportSource(engine::DataSet *dataSet) : m_dataSet(dataSet)
{
    if (m_dataSet)
        m_subscription = m_dataSet->subscribe([this](const engine::DataSetEvent &event) {
            if (event.kind == engine::DataSetEvent::Kind::Reset && !m_moving)
                m_changed = true;
        });
}

bool DataSetReportSource::isActive() const
{
    return m_dataSet && m_dataSet->isActive();
}

void DataSetReportSource::first()
{
    // Ending a pending edit here resets the records: the run is only starting.
    {
        const QScopedValueRollback moving(m_moving, true);
        m_dataSet->first();
    }
    m_changed = false;
    m_fields.clear();
    m_row = 0;
    m_eof = m_dataSet->rowCount() == 0;
}

void DataSetReportSource::next()
{
    if (m_row + 1 < m_dataSet->rowCount()) {
        ++m_row;
        return;
    }
    m_eof = true;
    settle();
}

bool DataSetReportSource::eof() const
{
    return m_eof;
}

void DataSetReportSource::settle()
{
    if (!isActive() || m_row >= m_dataSet->rowCount())
        return;
    const QScopedValueRollback moving(m_moving, true);
    m_dataSet->moveToRow(m_row);
}

int DataSetReportSource::recordCount() const
{
    return m_dataSet->recordCount();
}

int DataSetReportSource::fieldIndex(const QString &fieldName) const
{
    for (const auto &[name, index] : std::as_const(m_fields))
        if (name == fieldName)
            return index;
    const int index = m_dataSet->findField(fieldName.toStdString());
    m_fields.append({fieldName, index});
    return index;
}

QString DataSetReportSource::text(const QString &fieldName) const
{
    const int index = fieldIndex(fieldName);
    if (index < 0)
        return QString();
    const std::string_view value = m_dataSet->text(m_row, index);
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

} // namespace platform
