#pragma once

// The data set's state, shared by the files that implement DataSet.

#include "engine/DataSet.h"
#include "engine/FileOps.h"
#include "engine/FilterExpression.h"
#include "engine/ObserverList.h"
#include "engine/RecordTable.h"
#include "engine/RecordView.h"

#include <string>
#include <vector>

namespace engine {

struct DataSet::Impl {
    std::string name;
    std::string fileName;
    std::shared_ptr<FileOps> fileOps;

    bool active = false;
    RecordTable table;
    RecordView view;
    Selection spare; // memory of the view shown before, for the next search
    bool changed = false; // a record was posted or deleted since opening

    std::string filterText;    // the text last set
    std::string filterInForce; // the text the view was built from
    bool filtered = false;
    // A record was posted since the view was built from a non-empty filter,
    // so the view may hold a record that no longer passes.
    bool viewStale = false;

    DataSetState state = DataSetState::Inactive;
    int current = -1; // row in the view; a pending new record has a row of its own
    bool bof = true;
    bool eof = true;

    std::vector<std::string> buffer; // values of the pending record
    int pendingRow = -1;             // row of a pending new record

    std::shared_ptr<ObserverList> observers = std::make_shared<ObserverList>();

    FileOps &ops() { return fileOps ? *fileOps : FileOps::system(); }
    int fieldCount() const { return static_cast<int>(table.fields().size()); }
    int rows() const { return static_cast<int>(view.size()) + (state == DataSetState::Insert ? 1 : 0); }
    // The view row behind a row that is not the pending new record.
    std::size_t viewRow(int row) const
    {
        return static_cast<std::size_t>(state == DataSetState::Insert && row > pendingRow ? row - 1 : row);
    }

    [[noreturn]] void fail(const std::string &message) const { throw DataSetError(name + ": " + message); }
    void checkActive() const
    {
        if (!active)
            fail("Cannot perform this operation on a closed dataset");
    }
    void notify(DataSetEvent::Kind kind, int row = -1) const { observers->notify(kind, row); }

    // The field named `fieldName` in any letter case, or -1.
    int findField(std::string_view fieldName) const noexcept;
    // The filter text's conditions with their fields looked up; throws for a
    // malformed text or an unknown field.
    std::vector<FilterCondition> compile(const std::string &expression) const;
    // Shows the records that pass `conditions` (all for none) and makes the first current.
    void showFiltered(const std::vector<FilterCondition> &conditions);
    void moveToFirst();
    // Builds the view anew from the filter in force when it is stale, then
    // makes the first record current.
    void refreshAndMoveToFirst();
    // Asks the observers to put typed values into the pending record.
    void takeTypedValues() const;
    // Starts a pending new record at `row`.
    void startNew(int row);
    void moveTo(int row);
    void release();
};

} // namespace engine
