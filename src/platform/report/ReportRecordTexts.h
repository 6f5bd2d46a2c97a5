#pragma once

// The records a run walked, readable again by their number in the walk
// (0 for the first), so that a report document can refer to them instead
// of copying their texts. The provider keeps each text as it was when the
// run passed its record: before its data changes it copies what it still
// reads from there.

#include <QString>

#include <cstddef>
#include <cstdint>

namespace platform {

class ReportRecordTexts {
public:
    virtual ~ReportRecordTexts() = default;

    // The number by which text() reads a field; -1 for a field the records
    // lack (its text is empty).
    virtual int fieldNumber(const QString &fieldName) const = 0;
    // The display text of field `field` of record `record` of the walk.
    virtual QString text(std::uint32_t record, int field) const = 0;
    // Bytes the provider holds itself.
    virtual std::size_t memoryUsed() const { return 0; }
};

} // namespace platform
