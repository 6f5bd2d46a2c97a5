#include "platform/report/DataSetReportSource.h"

#include "platform/report/ReportRecordTexts.h"

#include "engine/DataSet.h"

#include <QScopedValueRollback>

#include <algorithm>

namespace platform {

// The records of one walk: read from the data set by their row while it
// shows them unchanged, and from a copy of their UTF-8 texts once it is
// about to change. The copy holds each record's fields one after another,
// each a LEB128 length and its bytes, with the start of every 64th record.
class DataSetRecordTexts final : public ReportRecordTexts {
public:
    DataSetRecordTexts(engine::DataSet *dataSet, std::uint32_t walked)
        : m_dataSet(dataSet), m_fieldCount(dataSet->fieldCount()), m_walked(walked)
    {
    }

    int fieldNumber(const QString &fieldName) const override
    {
        return m_dataSet ? m_dataSet->findField(fieldName.toStdString()) : -1;
    }

    QString text(std::uint32_t record, int field) const override
    {
        if (field < 0 || field >= m_fieldCount || record >= m_walked)
            return QString();
        std::string_view value;
        if (record < m_kept)
            value = keptText(record, field);
        else if (m_dataSet)
            value = m_dataSet->text(int(record), field);
        return QString::fromUtf8(value.data(), qsizetype(value.size()));
    }

    std::size_t memoryUsed() const override
    {
        return m_bytes.capacity() + m_marks.capacity() * sizeof(std::uint64_t);
    }

    // The walk has reached `rows` records.
    void walkedTo(std::uint32_t rows) { m_walked = std::max(m_walked, rows); }

    // Copies the texts of the records walked that are still read from the
    // data set; with `detach` the data set is not read again.
    void keep(bool detach)
    {
        if (m_dataSet) {
            for (std::uint32_t row = m_kept; row < m_walked; ++row) {
                if (row % kMarkEvery == 0)
                    m_marks.push_back(m_bytes.size());
                for (int f = 0; f < m_fieldCount; ++f) {
                    const std::string_view value = m_dataSet->text(int(row), f);
                    for (std::size_t n = value.size(); ; n >>= 7) {
                        m_bytes.push_back(char((n & 0x7F) | (n > 0x7F ? 0x80 : 0)));
                        if (n <= 0x7F)
                            break;
                    }
                    m_bytes.insert(m_bytes.end(), value.begin(), value.end());
                }
            }
            m_kept = m_walked;
        }
        if (detach)
            m_dataSet = nullptr;
    }

private:
    static constexpr std::uint32_t kMarkEvery = 64;

    // Reads the length at `pos` and moves past it.
    std::size_t readLength(std::size_t &pos) const
    {
        std::size_t n = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<unsigned char>(m_bytes[pos++]);
            n |= std::size_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return n;
        }
    }

    std::string_view keptText(std::uint32_t record, int field) const
    {
        std::size_t pos = m_marks[record / kMarkEvery];
        const std::size_t skipped = std::size_t(record % kMarkEvery) * std::size_t(m_fieldCount) + std::size_t(field);
        for (std::size_t i = 0; i < skipped; ++i)
            pos += readLength(pos);
        const std::size_t length = readLength(pos);
        return std::string_view(m_bytes.data() + pos, length);
    }

    engine::DataSet *m_dataSet;
    int m_fieldCount;
    std::uint32_t m_walked;
    std::uint32_t m_kept = 0;
    std::vector<char> m_bytes;
    std::vector<std::uint64_t> m_marks;
};

DataSetReportSource::DataSetReportSource(engine::DataSet *dataSet) : m_dataSet(dataSet)
{
    if (m_dataSet)
        m_subscription = m_dataSet->subscribe(
            [this](const engine::DataSetEvent &event) {
                if (event.kind == engine::DataSetEvent::Kind::Changing)
                    keepTexts();
                else if (event.kind == engine::DataSetEvent::Kind::Reset && !m_moving)
                    m_changed = true;
            },
            true);
}

DataSetReportSource::~DataSetReportSource()
{
    // Pages that still refer to records read them from their copies.
    for (const auto &given : m_given)
        if (const auto texts = given.lock())
            texts->keep(true);
}

void DataSetReportSource::keepTexts()
{
    std::erase_if(m_given, [](const auto &given) { return given.expired(); });
    for (const auto &given : m_given)
        if (const auto texts = given.lock())
            texts->keep(false);
}

std::shared_ptr<const ReportRecordTexts> DataSetReportSource::recordTexts() const
{
    if (!isActive())
        return nullptr;
    if (auto texts = m_texts.lock())
        return texts;
    auto texts = std::make_shared<DataSetRecordTexts>(m_dataSet, m_eof ? 0 : std::uint32_t(m_row) + 1);
    m_texts = texts;
    m_walkTexts = texts.get();
    m_given.push_back(texts);
    return texts;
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
    m_texts.reset(); // a new walk: its records get a provider of their own
    m_walkTexts = nullptr;
}

void DataSetReportSource::next()
{
    if (m_row + 1 < m_dataSet->rowCount()) {
        ++m_row;
        if (!m_texts.expired())
            m_walkTexts->walkedTo(std::uint32_t(m_row) + 1);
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
