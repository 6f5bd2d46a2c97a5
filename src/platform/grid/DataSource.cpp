/*
 * Each setter stores a new value and signals the change only when the value differs, so setting
 * the same value again emits nothing.
 */
#include "platform/grid/DataSource.h"

namespace platform {

DataSource::DataSource(QObject *parent) : QObject(parent) {}

void DataSource::setDataSet(engine::DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    m_dataSet = dataSet;
    emit dataSetChanged();
}

void DataSource::setAutoEdit(bool on)
{
    if (m_autoEdit == on)
        return;
    m_autoEdit = on;
    emit autoEditChanged(on);
}

} // namespace platform
