#pragma once

// What a report reads: the records of a data set that pass its filter, in
// order, walked with a cursor, each record's fields as display text.

#include <QString>

#include <cstdint>
#include <memory>

namespace platform {

class ReportRecordTexts;

class ReportDataSource {
public:
    virtual ~ReportDataSource() = default;

    virtual bool isActive() const = 0;
    // Moves to the first record; eof() tells when there is none.
    virtual void first() = 0;
    // Moves to the next record; at the last one, sets eof() and stays there.
    virtual void next() = 0;
    virtual bool eof() const = 0;
    // The number of records, for the progress of a run.
    virtual int recordCount() const = 0;
    // The display text of a field of the current record; the name is found
    // without regard to case, and a missing field reads as empty.
    virtual QString text(const QString &fieldName) const = 0;
    // Whether records appeared, disappeared or were refiltered since the last
    // first(), so that a run under way has to start again.
    virtual bool changedSinceFirst() const { return false; }
    // The run stops on the current record (complete or not): a source that
    // reads ahead of its data set's own cursor brings the cursor there.
    virtual void settle() {}
    // The records of the walk since the last first(), readable later by
    // their number, so that pages may refer to them instead of copying their
    // texts; null when the source offers none (pages then copy the texts).
    virtual std::shared_ptr<const ReportRecordTexts> recordTexts() const { return nullptr; }
    // The current record's number in the walk (0 for the first).
    virtual std::uint32_t recordNumber() const { return 0; }
};

} // namespace platform
