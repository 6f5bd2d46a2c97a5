#pragma once

// The in-memory directory data set: every record of the data file held in
// memory in the file's order, a cursor over the records that pass the filter
// in force (the search result), one pending edit at a time, and the data
// file's two forms behind open() and close().
//
// Text is UTF-8 throughout. Widths count characters, not bytes.

#include "engine/DataSetError.h"
#include "engine/FieldDef.h"
#include "engine/Subscription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class FileOps;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// What observers (the grid, the report) are told after the data set changed,
// and, when they ask for it, before a change of what its rows show.
struct DataSetEvent {
    enum class Kind {
        Changing,       // (only to observers subscribed before changes) the rows or the
                        // texts they show are about to change: filter, new record, edit,
                        // post, cancel, delete, close; an observer that reads rows
                        // later copies what it needs now
        Reset,          // rows appeared or disappeared: open, close, filter, insert, post, delete
        RowChanged,     // the values shown in `row` changed
        CurrentChanged, // the current row moved (`row` is the new one, -1 for none)
        StateChanged,   // browse / edit / insert changed
        UpdateRecord,   // a pending edit is about to end: an observer holding
                        // typed text not yet in the record puts it in now
    };
    Kind kind;
    int row = -1;
};

class DataSet {
public:
    using Observer = std::function<void(const DataSetEvent &)>;

    explicit DataSet(std::string name = "Table1");
    ~DataSet();
    DataSet(const DataSet &) = delete;
    DataSet &operator=(const DataSet &) = delete;

    const std::string &name() const noexcept;

    // ---- file -----------------------------------------------------------
    void setFileName(std::string fileName);
    const std::string &fileName() const noexcept;

    // Reads the whole data file. Throws DataSetError with the texts of the
    // opening failures; any failure leaves the data set closed.
    void open();
    // Drops a pending edit unposted, writes the file when a record was posted
    // or deleted since opening (throws "Cannot create file %s" when it can't),
    // and releases every record. Closing a closed data set does nothing.
    // The file is written to a temporary file beside it and renamed over the
    // old one only when complete, so a failed save leaves the old file whole;
    // after a failed save the data set stays open with its records. The
    // destructor closes too, telling no observer and swallowing a failure:
    // call close() to see it.
    void close();
    bool isActive() const noexcept;
    // Whether a record was posted or deleted since the file was read.
    bool changedSinceOpen() const noexcept;

    // ---- fields ---------------------------------------------------------
    int fieldCount() const noexcept;
    const FieldDef &field(int index) const;
    // Index of the field named `name` without regard to letter case, or -1.
    int findField(std::string_view name) const noexcept;
    // As findField, but throws "<name>: Field '<name>' not found".
    int fieldIndex(std::string_view name) const;

    // ---- filter ---------------------------------------------------------
    // Reads back the text last set. While open with filtering on, a text that
    // differs from the one in force ends a pending edit, is installed and
    // makes the first record current; a malformed text or an unknown field
    // throws and leaves the filter in force (and this text) as it was.
    void setFilter(std::string expression);
    const std::string &filter() const noexcept;
    // Switching on (every time, also when on already) ends a pending edit,
    // applies the filter text when it was off, re-evaluates the filter in
    // force when a record was posted since it was applied (so a posted record
    // that no longer passes leaves the view), and makes the first record
    // current. While closed both settings are only stored.
    void setFiltered(bool on);
    bool filtered() const noexcept;

    // ---- the search result and the cursor -------------------------------
    // Records that pass the filter in force. Throws the closed-data-set
    // failure while closed.
    int recordCount() const;
    // Rows in the view: the search result plus a pending inserted record.
    // 0 while closed; never throws (the grid asks it while painting).
    int rowCount() const noexcept;
    // The current row in the view, -1 when there is none.
    int currentRow() const noexcept;
    // Display text of a field of a row in the view; a pending record shows
    // its edit buffer. Empty for a row or field out of range.
    std::string_view text(int row, int field) const noexcept;
    std::string_view currentText(int field) const noexcept;

    // Moves end a pending edit first and throw the closed-data-set failure
    // while closed. Other moves leave a posted record where it is shown, but
    // first() starts a walk over the search result: a record posted since the
    // filter was applied that no longer passes it leaves the view first.
    // first/last set bof/eof as a first/last move does;
    // next/prior clear both flags, then set the flag of their direction when
    // no record lies that way (the current record stays).
    void first();
    void last();
    void next();
    void prior();
    // The grid's move to a row of the view (mouse click, keys, scrolling the
    // current row). A move to the current row does nothing.
    void moveToRow(int row);
    bool bof() const noexcept;
    bool eof() const noexcept;

    // Ends a pending edit, then makes current the first record of the search
    // result whose field `fieldName` (any letter case) begins with `prefix`,
    // case-sensitive, every character literal. Returns whether one was found;
    // nothing moves when none was. A found record clears both flags.
    bool locate(std::string_view fieldName, std::string_view prefix);

    // ---- editing --------------------------------------------------------
    // Every way of ending a pending edit (post, checkBrowseMode, and so every
    // move, search and new record) first sends UpdateRecord, so that a value
    // still being typed into a control bound to the record is taken in.
    DataSetState state() const noexcept;
    // Whether the pending record has a value that differs from its stored one.
    bool modified() const noexcept;
    void edit();
    // A new empty record at the current row (at the end when there is none).
    void insert();
    // A new empty record after the last row.
    void append();
    // Puts a value into the pending record; starts editing from browse.
    void setFieldText(int field, std::string_view text);
    // Posts when a value changed, otherwise cancels. Throws
    // "Field '%s' must have a value" for an empty required field, leaving
    // the record pending.
    void post();
    void cancel();
    // Ends a pending edit: post() when modified, cancel() otherwise.
    void checkBrowseMode();
    // Deletes the current record (drops a pending insert instead).
    void remove();

    // ---- observers ------------------------------------------------------
    // The observer is told of every change until the returned handle ends;
    // the handle may outlive the data set. With `beforeChanges` the observer
    // is also told Changing before every change of the rows or of the texts
    // they show.
    [[nodiscard]] Subscription subscribe(Observer observer, bool beforeChanges = false);

    // ---- file system ----------------------------------------------------
    // Replaces the system calls used to read and write the data file
    // (tests inject failures); null restores the plain ones.
    void setFileOps(std::shared_ptr<FileOps> ops);

private:
    // post() once the typed values are in the record.
    void postTaken();

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace engine
